# The host's room documents and the room window's handlers of room events.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostRoomXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostAddinXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomListRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomHandlersPending.cpp)
target_link_libraries(sallivo_core PUBLIC plat_xml)

talvo_test(sallivo_hostroomxml_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HostRoomXmlTest.cpp
  LIBS sallivo_core)

# The events reach room windows of both types; a large room holds UDP port
# 63000 while it is open, so these tests take that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomevents_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomEventsTest.cpp)
  target_link_libraries(sallivo_roomevents_tests PRIVATE talvo_testmain sallivo_core pluginhost_support)
  add_dependencies(sallivo_roomevents_tests Sallivo)
  talvo_path_definitions(sallivo_roomevents_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomevents_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomevents_tests)
  talvo_add_gtests(sallivo_roomevents_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()

# The room window's requests on its room's connection, against the room
# server double on loopback.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomconnection_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomConnectionTest.cpp)
  target_link_libraries(sallivo_roomconnection_tests PRIVATE talvo_testmain sallivo_core pluginhost_support
                        roomclient_core roomserver_double)
  add_dependencies(sallivo_roomconnection_tests Sallivo)
  talvo_path_definitions(sallivo_roomconnection_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomconnection_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomconnection_tests)
  talvo_add_gtests(sallivo_roomconnection_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()

# The plug-in in the pluginhost program, driven through its commands.
talvo_test(sallivo_pluginhost_room_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PluginHostRoomTest.cpp
  LIBS Qt6::Core
  TIMEOUT 300
  RESOURCE_LOCK udp_port_63000)
if(TARGET sallivo_pluginhost_room_tests)
  add_dependencies(sallivo_pluginhost_room_tests Sallivo pluginhost_program)
  talvo_path_definitions(sallivo_pluginhost_room_tests PRIVATE
    SALLIVO_MODULE="$<TARGET_FILE:Sallivo>" PLUGINHOST_PROGRAM="$<TARGET_FILE:pluginhost_program>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_pluginhost_room_tests ${_data})
    endif()
  endforeach()
endif()
