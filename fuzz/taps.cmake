# The video tap's media types and frames, as a player hands them over.
talvo_fuzz(fuzz_video_tap_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoTapFrameFuzz.cpp
  LIBS taps_shared
  RUNS 3000)
