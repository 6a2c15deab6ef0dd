# The room's video slot menu picture strip, drawn at build time into the
# program folder.
add_executable(MakeSlotMenuPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeSlotMenuPictures.cpp)
target_link_libraries(MakeSlotMenuPictures PRIVATE Qt6::Gui)
set_target_properties(MakeSlotMenuPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_slotmenu_out ${CMAKE_BINARY_DIR}/bin)
set(_slotmenu_files ${_slotmenu_out}/res/sallivo/bitmap8191.bmp)
add_custom_command(OUTPUT ${_slotmenu_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeSlotMenuPictures> ${_slotmenu_out}
  DEPENDS MakeSlotMenuPictures
  COMMENT "Drawing the room's slot menu pictures"
  VERBATIM)
add_custom_target(slotmenudata_files ALL DEPENDS ${_slotmenu_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files slotmenudata_files)
endif()
