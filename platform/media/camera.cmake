# Cameras (V4L2 and the synthetic test pattern) and the H.264 codec (libx264
# to encode, libavcodec to decode, libswscale to convert and scale).
# libavcodec is loaded when the first decoder is made (LazyAvcodec), not with
# the library: only its headers are used here. Tests that call it themselves
# link it through TALVO_VIDEO.
pkg_check_modules(TALVO_VIDEO REQUIRED IMPORTED_TARGET GLOBAL libavcodec libavutil libswscale x264)
pkg_check_modules(TALVO_VIDEO_LINKED REQUIRED IMPORTED_TARGET GLOBAL libavutil libswscale x264)
target_sources(plat_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CameraConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraPattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraV4l2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264Decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264Encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264Sps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LazyAvcodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoScale.cpp
)
target_link_libraries(plat_media PUBLIC plat_sys PRIVATE PkgConfig::TALVO_VIDEO_LINKED ${CMAKE_DL_LIBS})
target_include_directories(plat_media PRIVATE ${TALVO_VIDEO_INCLUDE_DIRS})

talvo_test(plat_media_camera_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CameraTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/CameraConvertTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/H264Test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/H264SpsTest.cpp
  LIBS plat_media PkgConfig::TALVO_VIDEO)
# libavcodec loaded with the first decoder: this program does not link it.
talvo_test(plat_media_lazy_avcodec_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/LazyAvcodecTest.cpp
  LIBS plat_media)
if(TARGET plat_media_lazy_avcodec_tests)
  target_include_directories(plat_media_lazy_avcodec_tests PRIVATE ${TALVO_VIDEO_INCLUDE_DIRS})
  target_link_libraries(plat_media_lazy_avcodec_tests PRIVATE ${CMAKE_DL_LIBS})
endif()
# The camera choice as read at process start.
if(TARGET plat_media_camera_tests)
  add_test(NAME plat_media_camera_tests.NoCameraAtStart
           COMMAND plat_media_camera_tests --gtest_filter=CameraAtStartTest.*)
  set_tests_properties(plat_media_camera_tests.NoCameraAtStart PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVO_CAMERA=none" TIMEOUT 60)
endif()
