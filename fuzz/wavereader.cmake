# The wave reader of the players and the WAV input: files and resources others made.
talvo_fuzz(fuzz_wave_file_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaveFileReaderFuzz.cpp
  LIBS wavereader
  RUNS 20000)
