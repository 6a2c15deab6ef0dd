# The call plug-in's group icon (its dialogs' window icon) and its contact-menu
# picture, drawn at build time into the program folder.
add_executable(MakeDuettoIcon ${CMAKE_CURRENT_LIST_DIR}/tools/MakeDuettoIcon.cpp)
target_link_libraries(MakeDuettoIcon PRIVATE Qt6::Gui)
set_target_properties(MakeDuettoIcon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_duettoicon_file ${CMAKE_BINARY_DIR}/bin/res/duetto/icon3017.png)
add_custom_command(OUTPUT ${_duettoicon_file} ${CMAKE_BINARY_DIR}/bin/res/duetto/bitmap3051.bmp
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeDuettoIcon> ${CMAKE_BINARY_DIR}/bin
  DEPENDS MakeDuettoIcon
  COMMENT "Drawing the call plug-in's icon"
  VERBATIM)
add_custom_target(duetto_icon ALL DEPENDS ${_duettoicon_file})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files duetto_icon)
endif()
