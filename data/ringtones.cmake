# The call plug-in's ring tones (dial, ring-in, ring-out, busy), written at
# build time into the program folder's sound folder.
add_executable(MakeRingTones ${CMAKE_CURRENT_LIST_DIR}/tools/MakeRingTones.cpp)
set_target_properties(MakeRingTones PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_ringtone_dir ${CMAKE_BINARY_DIR}/bin/sound)
set(_ringtone_files ${_ringtone_dir}/dial.wav ${_ringtone_dir}/ringin.wav ${_ringtone_dir}/ringout.wav
    ${_ringtone_dir}/busy.wav)
add_custom_command(OUTPUT ${_ringtone_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_ringtone_dir}
  COMMAND $<TARGET_FILE:MakeRingTones> ${_ringtone_dir}
  DEPENDS MakeRingTones
  COMMENT "Writing the ring tones"
  VERBATIM)
add_custom_target(ringtone_files ALL DEPENDS ${_ringtone_files})
add_dependencies(talvo_runtime_files ringtone_files)
