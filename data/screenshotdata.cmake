# The screenshot window's help panel (bitmap 564) and arrow (cursor 857),
# drawn at build time into the program folder.
add_executable(MakeScreenshotPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeScreenshotPictures.cpp)
target_link_libraries(MakeScreenshotPictures PRIVATE Qt6::Gui)
set_target_properties(MakeScreenshotPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_screenshotdata_out ${CMAKE_BINARY_DIR}/bin)
set(_screenshotdata_files
  ${_screenshotdata_out}/res/talvo/bitmap564.bmp
  ${_screenshotdata_out}/res/talvo/cursor857.cur)
add_custom_command(OUTPUT ${_screenshotdata_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeScreenshotPictures> ${_screenshotdata_out}
  DEPENDS MakeScreenshotPictures
  COMMENT "Drawing the screenshot window's help panel and arrow"
  VERBATIM)
add_custom_target(screenshotdata_files ALL DEPENDS ${_screenshotdata_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files screenshotdata_files)
endif()
