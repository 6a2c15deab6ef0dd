# The codec manager's audio and video next to the direct library and platform
# coder calls.
talvo_bench(codec_mgr_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodecMgrBench.cpp
  LIBS Camvox plat_media)
