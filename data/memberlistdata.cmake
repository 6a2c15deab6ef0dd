# The room member lists' state, role, money and level picture strips, drawn
# at build time into the program folder.
add_executable(MakeMemberListPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeMemberListPictures.cpp)
target_link_libraries(MakeMemberListPictures PRIVATE Qt6::Gui)
set_target_properties(MakeMemberListPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_memberlist_out ${CMAKE_BINARY_DIR}/bin)
set(_memberlist_files)
foreach(_id 8281 8225 8217 8290)
  list(APPEND _memberlist_files ${_memberlist_out}/res/sallivo/bitmap${_id}.bmp)
endforeach()
add_custom_command(OUTPUT ${_memberlist_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeMemberListPictures> ${_memberlist_out}
  DEPENDS MakeMemberListPictures
  COMMENT "Drawing the room member lists' pictures"
  VERBATIM)
add_custom_target(memberlistdata_files ALL DEPENDS ${_memberlist_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files memberlistdata_files)
endif()
