# The audio and video decode-plays' two ways in: datagrams from a peer and
# reassembled frames of any length.
talvo_fuzz(fuzz_decode_play
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DecodePlayFuzz.cpp
  LIBS mevo_pipeline mevo_session
  RUNS 4000
  DRIVER_RUNS 1000)
