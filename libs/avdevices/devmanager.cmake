# The device manager: endpoint and input registries, session start and end,
# its named locks and its timers.
target_sources(Camvox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVIODevManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVIOLocks.cpp
)
# The device settings come from the host services unless a host is bound.
target_link_libraries(Camvox PUBLIC HostAdd)

talvo_test(camvox_devmanager_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AVIODevManagerTest.cpp
  LIBS Camvox)

talvo_test(camvox_endpoint_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AVIOCustomBaseTest.cpp
  LIBS Camvox)

talvo_test(camvox_audio_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioRingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioPathTest.cpp
  LIBS Camvox)

# Two processes, each a manager with a UDP endpoint, carry a microphone's tone
# from one to the other's playback.
add_executable(camvox_audio_peer ${CMAKE_CURRENT_LIST_DIR}/tests/AudioPeerMain.cpp)
target_link_libraries(camvox_audio_peer PRIVATE Camvox Qt6::Widgets)
talvo_test(camvox_twoprocess_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TwoProcessAudioTest.cpp
  LIBS Camvox)
if(TARGET camvox_twoprocess_tests)
  add_dependencies(camvox_twoprocess_tests camvox_audio_peer)
endif()

# The cameras and the video path.
target_sources(Camvox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVIOVideoCap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVIOVideoPath.cpp
)

talvo_test(camvox_videocap_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/VideoCapTest.cpp
  LIBS Camvox)

talvo_test(camvox_videopath_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/VideoPathTest.cpp
  LIBS Camvox)

# Two processes: the test's synthetic camera through encoding and a UDP
# endpoint to the peer's remote video window.
add_executable(camvox_video_peer ${CMAKE_CURRENT_LIST_DIR}/tests/VideoPeerMain.cpp)
target_link_libraries(camvox_video_peer PRIVATE Camvox Qt6::Widgets)
talvo_test(camvox_twoprocess_video_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TwoProcessVideoTest.cpp
  LIBS Camvox)
if(TARGET camvox_twoprocess_video_tests)
  add_dependencies(camvox_twoprocess_video_tests camvox_video_peer)
endif()
