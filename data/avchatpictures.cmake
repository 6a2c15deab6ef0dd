# The placeholder pictures of the members on a video room's microphone slots,
# avchat\pic\1.bmp to 84.bmp, and the picture of a user without a stock face,
# avchat\defpic\default.bmp, drawn at build time into the program folder.
add_executable(MakeAvchatPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeAvchatPictures.cpp)
target_link_libraries(MakeAvchatPictures PRIVATE Qt6::Gui)
set_target_properties(MakeAvchatPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_avchat_out ${CMAKE_BINARY_DIR}/bin)
set(_avchat_files "")
foreach(_n RANGE 1 84)
  list(APPEND _avchat_files ${_avchat_out}/avchat/pic/${_n}.bmp)
endforeach()
list(APPEND _avchat_files ${_avchat_out}/avchat/defpic/default.bmp)
add_custom_command(OUTPUT ${_avchat_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeAvchatPictures> ${_avchat_out}
  DEPENDS MakeAvchatPictures
  COMMENT "Drawing the video room's member pictures"
  VERBATIM)
add_custom_target(avchat_pictures ALL DEPENDS ${_avchat_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files avchat_pictures)
endif()
