# The system-message windows (a message and its answers, a broadcast, the
# stored history) stand on the client's dialog base and the link, so they go
# into the client's library.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HalcyIMSysDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysHistoryDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysMsgDlg.cpp
)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(chatui_sysmsg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SysMsgDlgTest.cpp
  LIBS talvoclient imchannelhost imserver_double Qt6::Test
  TIMEOUT 600)
if(TARGET chatui_sysmsg_tests)
  # The skin, the icons and the face pictures come from the data tools; the
  # peer is the headless client.
  add_dependencies(chatui_sysmsg_tests talvo_runtime_files imclient)
endif()
