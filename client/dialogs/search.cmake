# The find-contact wizard with its pages and the delete-contact dialog: part
# of the client's library, their openers installed by the session frame.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SearchWizardDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchResultDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchAddDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DelFriendDlg.cpp
)

find_package(Qt6 REQUIRED COMPONENTS Test)
# End to end through the main window signed in to the IM server double.
talvo_test(talvo_search_wizard_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/SearchWizardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SearchAddTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DelFriendDlgTest.cpp
  LIBS talvoclient imserver_double Qt6::Test
  TIMEOUT 240)
if(TARGET talvo_search_wizard_tests)
  add_dependencies(talvo_search_wizard_tests talvo_runtime_files imclient)
endif()
