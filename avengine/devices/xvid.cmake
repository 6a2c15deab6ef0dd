# The video codec (CCodecXvid over the installable compressor "XVID" of
# platform/media) and its tests.
target_sources(mevo_devices PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CodecXvid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VfwCodec.cpp)
target_link_libraries(mevo_devices PUBLIC plat_media)

talvo_test(mevo_xvid_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CodecXvidTest.cpp
  LIBS mevo_devices plat_media PkgConfig::TALVO_VIDEO
  TIMEOUT 120)
