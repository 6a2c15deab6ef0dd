# The chat-room plug-in's .bmp loader over files others made.
talvo_fuzz(fuzz_bitmap_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BitmapFileFuzz.cpp
  LIBS sallivo_core
  RUNS 10000)
