# The "XVID" installable compressor over libxvidcore, which it loads at run
# time (the package's header gives its interface).
target_sources(plat_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VfwXvid.cpp)
target_link_libraries(plat_media PRIVATE ${CMAKE_DL_LIBS})

talvo_test(plat_media_xvid_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/VfwXvidTest.cpp
  LIBS plat_media PkgConfig::TALVO_VIDEO
  TIMEOUT 120)
