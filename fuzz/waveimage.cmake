# The play device's walk of the WAV images it loops: bytes others made.
talvo_fuzz(fuzz_wave_image
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaveImageFuzz.cpp
  LIBS mevo_audioplay
  RUNS 20000)
