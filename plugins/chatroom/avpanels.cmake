# The room's audio/video management panel and the audio/video settings
# window a big room shows beside a member's video.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RoomAVSetDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoAdjust.cpp)
target_link_libraries(sallivo_core PUBLIC avvolume)

talvo_test(sallivo_avpanel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomAVSetDlgTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/VideoAdjustTest.cpp
  LIBS sallivo_core pluginhost_support Qt6::Test
  TIMEOUT 120)
if(TARGET sallivo_avpanel_tests)
  talvo_path_definitions(sallivo_avpanel_tests PRIVATE SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  if(TARGET default_skin)
    add_dependencies(sallivo_avpanel_tests default_skin)
  endif()
endif()
