# Cameras (V4L2 and the synthetic test pattern) and the H.264 codec (libx264
# to encode, libavcodec to decode, libswscale to convert and scale).
pkg_check_modules(TALVO_VIDEO REQUIRED IMPORTED_TARGET GLOBAL libavcodec libavutil libswscale x264)
target_sources(plat_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CameraConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraPattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraV4l2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264Decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264Encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264Sps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoScale.cpp
)
target_link_libraries(plat_media PUBLIC plat_sys PRIVATE PkgConfig::TALVO_VIDEO)

talvo_test(plat_media_camera_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CameraTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/CameraConvertTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/H264Test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/H264SpsTest.cpp
  LIBS plat_media PkgConfig::TALVO_VIDEO)
# The camera choice as read at process start.
if(TARGET plat_media_camera_tests)
  add_test(NAME plat_media_camera_tests.NoCameraAtStart
           COMMAND plat_media_camera_tests --gtest_filter=CameraAtStartTest.*)
  set_tests_properties(plat_media_camera_tests.NoCameraAtStart PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVO_CAMERA=none" TIMEOUT 60)
endif()
