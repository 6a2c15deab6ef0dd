# The one-to-one message window and its history list stand on the client's
# dialog base and the link, so they go into the client's library.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HistoryListBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SendMsgDlg.cpp
)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(chatui_sendmsg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SendMsgDlgTest.cpp
  LIBS talvoclient imchannelhost imserver_double webhost_double Qt6::Test Qt6::GuiPrivate
  TIMEOUT 600)
if(TARGET chatui_sendmsg_tests)
  # The skin, the icons, the emoticons and the menu pictures come from the
  # data tools; the peer is the headless client.
  add_dependencies(chatui_sendmsg_tests talvo_runtime_files emotiondata_files imclient)
endif()
