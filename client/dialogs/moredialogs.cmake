# The room entry, invitation, give-money and network-line dialogs: part of
# the client's library, their openers installed by the session frame.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ClientDialogOpeners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnterRoomDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameInveite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InviteDlgs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaceSelectDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomPassDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SendMoneyDlg.cpp
)
target_link_libraries(talvoclient PUBLIC invitetree)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(talvo_more_dialog_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/EnterRoomDlgTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/InviteDlgsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GameInveiteTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PlaceSelectDlgTest.cpp
  LIBS talvoclient roomserver_double imserver_double Qt6::Test
  TIMEOUT 180)
if(TARGET talvo_more_dialog_tests)
  add_dependencies(talvo_more_dialog_tests talvo_runtime_files)
endif()

# The give-money dialog end to end: the client and testing/imclient signed in
# to the IM server double.
talvo_test(talvo_send_money_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SendMoneyDlgTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 180)
if(TARGET talvo_send_money_tests)
  add_dependencies(talvo_send_money_tests talvo_runtime_files imclient)
endif()
