# Device tuning with its test encoders (microphone loopback, camera preview)
# and the speaker-test sound.
target_sources(mevo_pipeline PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pipeline/AVTuning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline/SourceEncode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline/VSourceEncode.cpp
)
target_link_libraries(mevo_pipeline PUBLIC plat_ui)
talvo_test(mevo_tuning_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipeline/tests/AVTuningTest.cpp
  LIBS mevo_pipeline mevo_session plat_registry plat_media plat_ui PkgConfig::TALVO_VIDEO
  TIMEOUT 240)
if(TARGET mevo_tuning_tests)
  # The speaker test plays the built sound from the program folder.
  add_dependencies(mevo_tuning_tests testsound_file)
endif()
