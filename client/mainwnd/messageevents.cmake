# Messages, invitations, channel signalling, money and room events of the
# main window. The readers of what peers send are a small library of their
# own, so that their fuzz targets need nothing else.
add_library(msgreaders STATIC
  ${CMAKE_CURRENT_LIST_DIR}/InvitationReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelCallReader.cpp)
target_link_libraries(msgreaders PUBLIC plat_xml)
target_link_libraries(mainwnd PUBLIC msgreaders)
target_sources(talvoclient PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainRoomEvents.cpp)

talvo_test(msgreaders_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MessageReadersTest.cpp
  LIBS mainwnd)

talvo_test(mainroom_events_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomEventsTest.cpp
  LIBS talvoclient imserver_double imclient_link webhost_double
  TIMEOUT 180
  RESOURCE_LOCK udp_port_63000)
if(TARGET mainroom_events_tests)
  add_dependencies(mainroom_events_tests talvo_runtime_files imclient)
endif()
