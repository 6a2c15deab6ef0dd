# The big room's slots end to end: the room window's own member and a
# roomclient member in one room of the room server double, with the media
# server double. A large room holds UDP port 63000, hence the port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomslots_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomSlotsEndToEndTest.cpp)
  target_link_libraries(sallivo_roomslots_e2e_tests PRIVATE talvo_testmain sallivo_core pluginhost_support
                        mediaserver_double roomserver_double)
  add_dependencies(sallivo_roomslots_e2e_tests Sallivo roomclient)
  talvo_path_definitions(sallivo_roomslots_e2e_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomslots_e2e_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomslots_e2e_tests)
  talvo_add_gtests(sallivo_roomslots_e2e_tests
    CASE_TIMEOUT 300
    ENVIRONMENT TALVO_SOUND=null TALVO_CAMERA=pattern
    RESOURCE_LOCK udp_port_63000)
endif()
