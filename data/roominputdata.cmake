# The room input tool bar's two picture strips and the broadcast composer's
# icon, drawn at build time into the program folder.
add_executable(MakeRoomInputPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeRoomInputPictures.cpp)
target_link_libraries(MakeRoomInputPictures PRIVATE Qt6::Gui)
set_target_properties(MakeRoomInputPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_roominput_out ${CMAKE_BINARY_DIR}/bin)
set(_roominput_files ${_roominput_out}/res/sallivo/bitmap8283.bmp ${_roominput_out}/res/sallivo/bitmap8285.bmp
  ${_roominput_out}/res/sallivo/icon8232.png)
add_custom_command(OUTPUT ${_roominput_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeRoomInputPictures> ${_roominput_out}
  DEPENDS MakeRoomInputPictures
  COMMENT "Drawing the room input bar's pictures"
  VERBATIM)
add_custom_target(roominputdata_files ALL DEPENDS ${_roominput_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files roominputdata_files)
endif()
