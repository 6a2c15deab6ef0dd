# A frame's trip through the H.264 codec with its conversions, ours next to
# the direct library calls on the same frames.
talvo_bench(h264_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/H264Bench.cpp
  LIBS plat_media PkgConfig::TALVO_VIDEO)
