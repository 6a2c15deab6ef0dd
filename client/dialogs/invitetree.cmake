# The tick-box tree of contacts to invite: the client's game invitation and
# the chat-room plug-in's room invitation both show it, so it is a small
# library of its own, position independent for the plug-in module.
add_library(invitetree STATIC ${CMAKE_CURRENT_LIST_DIR}/InviteTree.cpp)
set_target_properties(invitetree PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(invitetree PUBLIC plat_ui HostAdd)
