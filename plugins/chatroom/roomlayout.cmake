# The room window's layout, size rules, pane switching and painting.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RoomLayout.cpp)

# Both room types at two sizes; a large room holds UDP port 63000, so these
# tests take that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomlayout_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomLayoutTest.cpp)
  target_link_libraries(sallivo_roomlayout_tests PRIVATE talvo_testmain sallivo_core pluginhost_support)
  add_dependencies(sallivo_roomlayout_tests Sallivo)
  talvo_path_definitions(sallivo_roomlayout_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomlayout_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomlayout_tests)
  talvo_add_gtests(sallivo_roomlayout_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()
