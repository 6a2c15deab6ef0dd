# The WAVE file reader behind PlaySound and the WAV sound device. Its seeds are
# copied into the build, as libFuzzer adds the inputs it finds to that folder.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/wav DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_wav_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WavFileFuzz.cpp
  LIBS plat_media
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/wav)
