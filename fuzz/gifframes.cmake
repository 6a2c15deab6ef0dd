# The animated picture control's walk over GIF bytes others made.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/gifframes DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_gif_frames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GifFramesFuzz.cpp
  LIBS chatcontrols
  RUNS 10000
  DRIVER_RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/gifframes)
