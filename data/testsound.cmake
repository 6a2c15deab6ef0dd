# The engine's speaker-test sound, written at build time into the program
# folder, where the device tuning registers it in MevoDll's resource table.
add_executable(MakeTestSound ${CMAKE_CURRENT_LIST_DIR}/tools/MakeTestSound.cpp)
set_target_properties(MakeTestSound PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_testsound_file ${CMAKE_BINARY_DIR}/bin/res/mevodll/TestSound.wav)
add_custom_command(OUTPUT ${_testsound_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/res/mevodll
  COMMAND $<TARGET_FILE:MakeTestSound> ${_testsound_file}
  DEPENDS MakeTestSound
  COMMENT "Writing the speaker-test sound"
  VERBATIM)
add_custom_target(testsound_file ALL DEPENDS ${_testsound_file})
add_dependencies(talvo_runtime_files testsound_file)
