# A large room end to end: the chat-room plug-in in the test host with a
# roomclient member in a room of the roomserverd program and the mediaserverd
# program, on loopback. A large room holds UDP port 63000, hence the lock.
talvo_test(sallivo_room_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomEndToEndTest.cpp
  LIBS Qt6::Gui
  TIMEOUT 300
  RESOURCE_LOCK udp_port_63000)
if(TARGET sallivo_room_e2e_tests)
  add_dependencies(sallivo_room_e2e_tests Sallivo pluginhost_program roomserverd roomclient mediaserverd)
  talvo_path_definitions(sallivo_room_e2e_tests PRIVATE
    SALLIVO_MODULE="$<TARGET_FILE:Sallivo>" PLUGINHOST_PROGRAM="$<TARGET_FILE:pluginhost_program>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_room_e2e_tests ${_data})
    endif()
  endforeach()
endif()
