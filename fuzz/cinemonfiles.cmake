# The media plug-in's file inputs over files others made: the animation's GIF
# walk and frame extraction, the WAV input's open and conversion. Their seeds
# are copied into the build, as libFuzzer adds the inputs it finds there.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/cinemongif DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_cinemon_gif
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CinemonGifFuzz.cpp
  LIBS cinemon_core
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/cinemongif)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/cinemonwav DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_cinemon_wav
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CinemonWavFuzz.cpp
  LIBS cinemon_core wavereader
  RUNS 5000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/cinemonwav)
