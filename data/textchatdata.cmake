# The room text pane's target menu icons and check-box icons, drawn at build
# time into the program folder.
add_executable(MakeTextChatPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeTextChatPictures.cpp)
target_link_libraries(MakeTextChatPictures PRIVATE Qt6::Gui)
set_target_properties(MakeTextChatPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_textchat_out ${CMAKE_BINARY_DIR}/bin)
set(_textchat_files ${_textchat_out}/res/sallivo/bitmap8190.bmp ${_textchat_out}/res/sallivo/icon8196.png
  ${_textchat_out}/res/sallivo/icon8223.png)
add_custom_command(OUTPUT ${_textchat_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeTextChatPictures> ${_textchat_out}
  DEPENDS MakeTextChatPictures
  COMMENT "Drawing the room text pane's icons"
  VERBATIM)
add_custom_target(textchatdata_files ALL DEPENDS ${_textchat_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files textchatdata_files)
endif()
