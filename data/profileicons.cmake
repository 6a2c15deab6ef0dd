# The profile page's member-level and online-time grade icons, drawn at
# build time into the program folder.
add_executable(MakeProfileIcons ${CMAKE_CURRENT_LIST_DIR}/tools/MakeProfileIcons.cpp)
set_target_properties(MakeProfileIcons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_profileicons_files
  ${CMAKE_BINARY_DIR}/bin/res/talvo/bitmap1284.bmp
  ${CMAKE_BINARY_DIR}/bin/res/talvo/bitmap1291.bmp)
add_custom_command(OUTPUT ${_profileicons_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/res/talvo
  COMMAND $<TARGET_FILE:MakeProfileIcons> ${CMAKE_BINARY_DIR}/bin
  DEPENDS MakeProfileIcons
  COMMENT "Drawing the profile page's icons"
  VERBATIM)
add_custom_target(profileicons_files ALL DEPENDS ${_profileicons_files})
add_dependencies(talvo_runtime_files profileicons_files)
