# The camera-shutter sound of the photo windows, written at build time into
# the program folder's sound folder.
add_executable(MakeShutterSound ${CMAKE_CURRENT_LIST_DIR}/tools/MakeShutterSound.cpp)
set_target_properties(MakeShutterSound PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_photosound_file ${CMAKE_BINARY_DIR}/bin/sound/cap.wav)
add_custom_command(OUTPUT ${_photosound_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/sound
  COMMAND $<TARGET_FILE:MakeShutterSound> ${_photosound_file}
  DEPENDS MakeShutterSound
  COMMENT "Writing the camera-shutter sound"
  VERBATIM)
add_custom_target(photosound_file ALL DEPENDS ${_photosound_file})
add_dependencies(talvo_runtime_files photosound_file)
