# The engine's sound output: the polled wave play device with its stream
# registry, and the sound effects player. Apart from the device layer because
# it needs the sound layer and the wave reader.
add_library(mevo_audioplay STATIC
  ${CMAKE_CURRENT_LIST_DIR}/devices/AudioPlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices/WavePollPlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices/SoundPlayer.cpp
)
set_target_properties(mevo_audioplay PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(mevo_audioplay PUBLIC mevo_devices plat_media wavereader Threads::Threads)

talvo_test(mevo_audioplay_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/tests/WavePollPlayTest.cpp
  LIBS mevo_audioplay mevo_session plat_core
  TIMEOUT 120)

talvo_test(mevo_soundplayer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/tests/SoundPlayerTest.cpp
  LIBS mevo_audioplay plat_core plat_ui
  TIMEOUT 120)

