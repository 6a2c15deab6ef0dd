# The H.264 decoder that takes packets from peers: random packets, and real
# frames cut and changed.
talvo_fuzz(fuzz_h264_decoder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/H264DecoderFuzz.cpp
  LIBS plat_media
  RUNS 8000)
