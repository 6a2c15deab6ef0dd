# The audio road from the encode sender through the decode-play, against the
# raw codec.
talvo_bench(decode_play_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DecodePlayBench.cpp
  LIBS mevo_pipeline mevo_session)
