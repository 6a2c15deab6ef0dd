# The microphone slot windows: the big room's video panel and the ten-person
# room's member video window.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SlotWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IpVideoShow.cpp)

talvo_test(sallivo_slotwindow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/VideoPanelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MemberVideoShowTest.cpp
  LIBS sallivo_core pluginhost_support
  TIMEOUT 120)
if(TARGET sallivo_slotwindow_tests)
  talvo_path_definitions(sallivo_slotwindow_tests PRIVATE SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  foreach(_files default_skin avchat_pictures)
    if(TARGET ${_files})
      add_dependencies(sallivo_slotwindow_tests ${_files})
    endif()
  endforeach()
endif()
