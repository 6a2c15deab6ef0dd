# Sound: the wave calls, PlaySound and their backends (ALSA, null, WAV files).
find_package(ALSA REQUIRED)
target_sources(plat_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AlsaSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacedStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaySound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WavFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WavSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDevice.cpp
)
target_link_libraries(plat_media PUBLIC plat_sys PRIVATE ALSA::ALSA)

talvo_test(plat_media_sound_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WavFileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/WaveTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PlaySoundTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/AlsaTest.cpp
  LIBS plat_media ALSA::ALSA)

# The mixer calls (ALSA's simple mixer, or the fake of the tests).
target_sources(plat_media PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AlsaMixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mixer.cpp
)
talvo_test(plat_media_mixer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MixerTest.cpp
  LIBS plat_media ALSA::ALSA)
