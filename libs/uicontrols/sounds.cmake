# Widgetry's WAVE resources, short tones written at build time next to its
# cursors, where the resource table finds them.
add_executable(MakeTones ${CMAKE_CURRENT_LIST_DIR}/tools/MakeTones.cpp)
set_target_properties(MakeTones PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_tones_out ${CMAKE_BINARY_DIR}/bin/res/widgetry)
add_custom_command(OUTPUT ${_tones_out}/button_move.wav ${_tones_out}/system_msg.wav ${_tones_out}/warn.wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tones_out}
  COMMAND $<TARGET_FILE:MakeTones> ${_tones_out}
  DEPENDS MakeTones
  COMMENT "Writing Widgetry's sounds"
  VERBATIM)
add_custom_target(widgetry_sounds ALL DEPENDS ${_tones_out}/button_move.wav ${_tones_out}/system_msg.wav
                                              ${_tones_out}/warn.wav)
add_dependencies(Widgetry widgetry_sounds)
