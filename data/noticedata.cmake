# The notice windows' warning sound and the tip's cursor, written at build
# time into the program folder.
add_executable(MakeNoticeData ${CMAKE_CURRENT_LIST_DIR}/tools/MakeNoticeData.cpp)
target_link_libraries(MakeNoticeData PRIVATE Qt6::Gui)
set_target_properties(MakeNoticeData PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_noticedata_out ${CMAKE_BINARY_DIR}/bin)
set(_noticedata_files ${_noticedata_out}/sound/Warning.wav ${_noticedata_out}/res/talvo/cursor588.png)
add_custom_command(OUTPUT ${_noticedata_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeNoticeData> ${_noticedata_out}
  DEPENDS MakeNoticeData
  COMMENT "Writing the notice sound and the tip cursor"
  VERBATIM)
add_custom_target(noticedata_files ALL DEPENDS ${_noticedata_files})
add_dependencies(talvo_runtime_files noticedata_files)
