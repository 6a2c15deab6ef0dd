# The video tap's media types and frames, as a player hands them over. Each
# input is a 20-byte header (subtype index, format block kind, width, height,
# bit count, source rectangle, wanted size) followed by the frame's bytes.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/videotap DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_video_tap_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoTapFrameFuzz.cpp
  LIBS taps_shared
  RUNS 3000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/videotap)
