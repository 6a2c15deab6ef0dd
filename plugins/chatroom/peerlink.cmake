# The room's peer-to-peer audio/video link "IMPTPCHAT" between two members.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IMPTPChatCustom.cpp)
target_link_libraries(sallivo_core PUBLIC peerlink)

talvo_test(sallivo_peerlink_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PeerLinkTest.cpp
  LIBS sallivo_core
  TIMEOUT 120)

# Two members in two processes link up through the IM server double (and the
# relay double) and see and hear each other.
add_executable(sallivo_peerlink_peer ${CMAKE_CURRENT_LIST_DIR}/tests/PeerLinkPeerMain.cpp)
target_link_libraries(sallivo_peerlink_peer PRIVATE sallivo_core imchannelhost)
talvo_test(sallivo_peerlink_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PeerLinkTwoProcessTest.cpp
  LIBS imserver_nathelp relayserver_double plat_media
  TIMEOUT 240)
if(TARGET sallivo_peerlink_e2e_tests)
  add_dependencies(sallivo_peerlink_e2e_tests sallivo_peerlink_peer)
  talvo_path_definitions(sallivo_peerlink_e2e_tests PRIVATE PEERLINK_PEER="$<TARGET_FILE:sallivo_peerlink_peer>")
endif()
