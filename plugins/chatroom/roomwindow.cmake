# The room window: its state, members, panes and the ways out of a room.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TalvoDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomMembers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IMPTPChatDlg.cpp)

# One program whose tests all hold port 63000 while a large room is open:
# they take the port's lock, so no two of them (or other such tests) overlap.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomwindow_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomWindowTest.cpp)
  target_link_libraries(sallivo_roomwindow_tests PRIVATE talvo_testmain sallivo_core pluginhost_support)
  add_dependencies(sallivo_roomwindow_tests Sallivo)
  talvo_path_definitions(sallivo_roomwindow_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomwindow_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomwindow_tests)
  talvo_add_gtests(sallivo_roomwindow_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()
