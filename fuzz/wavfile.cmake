# The WAVE file reader behind PlaySound, the WAV sound device and the ring
# tones. Its seeds are copied into the build, as libFuzzer adds the inputs it
# finds to that folder; the ring tones written at build time join them.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/wav DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_wav_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WavFileFuzz.cpp
  LIBS plat_media
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/wav)
set(_wav_tone_seeds)
foreach(_tone dial ringin ringout busy)
  set(_seed ${CMAKE_CURRENT_BINARY_DIR}/corpus/wav/tone-${_tone}.wav)
  add_custom_command(OUTPUT ${_seed}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/bin/sound/${_tone}.wav ${_seed}
    DEPENDS ${CMAKE_BINARY_DIR}/bin/sound/${_tone}.wav ringtone_files
    VERBATIM)
  list(APPEND _wav_tone_seeds ${_seed})
endforeach()
add_custom_target(fuzz_wav_tone_seeds DEPENDS ${_wav_tone_seeds})
add_dependencies(fuzz_wav_file fuzz_wav_tone_seeds)
