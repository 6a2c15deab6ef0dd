# The personal settings and the friend information: the profile pages, the
# two hosts and the rules they share.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProfileRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfilePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SANewDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewPersonDlg.cpp
)

talvo_test(talvo_profile_rules_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProfileRulesTest.cpp
  LIBS talvoclient)

# Both dialogs end to end through the main window signed in to the IM server
# double.
talvo_test(talvo_profile_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProfileEndToEndTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 180)
if(TARGET talvo_profile_dialog_tests)
  add_dependencies(talvo_profile_dialog_tests talvo_runtime_files)
endif()

# The basic page's face list, icons and tips on a window of the test's own.
talvo_test(talvo_profile_page_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProfileBasicPageTest.cpp
  LIBS talvoclient
  TIMEOUT 120)
if(TARGET talvo_profile_page_tests)
  add_dependencies(talvo_profile_page_tests talvo_runtime_files)
endif()
