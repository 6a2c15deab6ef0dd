# Room entry, the log-on and its failures, reconnection, and the password
# prompt of ten-person rooms.
target_sources(talvoclient PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TenRoomPassDlg.cpp)

talvo_test(mainroom_rooms_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomRoomsTest.cpp
  LIBS talvoclient roomserver_double
  TIMEOUT 120
  RESOURCE_LOCK udp_port_63000)
if(TARGET mainroom_rooms_tests)
  add_dependencies(mainroom_rooms_tests talvo_runtime_files)
endif()

# Entering a big room end to end (an open entertainment room holds UDP port
# 63000, so these tests never overlap others that hold it): the signed-in client, the IM server double
# granting the entry, the room server double taking the log-on, the test
# plug-in as the chat-room plug-in.
talvo_test(room_entry_flow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomEntryFlowTest.cpp
  LIBS talvoclient imserver_double roomserver_double testplugin_log
  TIMEOUT 120
  RESOURCE_LOCK udp_port_63000)
if(TARGET room_entry_flow_tests)
  add_dependencies(room_entry_flow_tests testplugins talvo_runtime_files)
  talvo_path_definitions(room_entry_flow_tests PRIVATE TESTPLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins")
endif()
