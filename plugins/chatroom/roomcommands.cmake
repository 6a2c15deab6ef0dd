# The room window's commands: the slot menu, the member commands, the send
# key, the buttons and the room text handed over for sending.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RoomCommands.cpp)

# Against the room server double on loopback; a large room holds UDP port
# 63000 while it is open, so these tests take that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomcommands_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomCommandsTest.cpp)
  target_link_libraries(sallivo_roomcommands_tests PRIVATE talvo_testmain sallivo_core pluginhost_support
                        roomclient_core roomserver_double Qt6::GuiPrivate)
  add_dependencies(sallivo_roomcommands_tests Sallivo)
  talvo_path_definitions(sallivo_roomcommands_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files slotmenudata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomcommands_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomcommands_tests)
  talvo_add_gtests(sallivo_roomcommands_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()
