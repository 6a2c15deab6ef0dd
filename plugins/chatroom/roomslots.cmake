# The room window's microphone slots and room media.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RoomSlots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomMedia.cpp)

# The slots and media of both room types; a large room holds UDP port 63000,
# so these tests take that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomslots_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomSlotsTest.cpp)
  target_link_libraries(sallivo_roomslots_tests PRIVATE talvo_testmain sallivo_core pluginhost_support)
  add_dependencies(sallivo_roomslots_tests Sallivo)
  talvo_path_definitions(sallivo_roomslots_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files photosound_file)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomslots_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomslots_tests)
  talvo_add_gtests(sallivo_roomslots_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()
