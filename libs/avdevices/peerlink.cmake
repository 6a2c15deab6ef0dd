# The peer-to-peer audio/video link shared by the client's "SALLIVO" endpoint
# and the chat-room plug-in's "IMPTPCHAT" link.
add_library(peerlink STATIC ${CMAKE_CURRENT_LIST_DIR}/PeerMediaLink.cpp)
set_target_properties(peerlink PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(peerlink PUBLIC Camvox Canalyx roomframes plat_ui plat_xml plat_sys)
