# The room's peer-to-peer audio/video link "IMPTPCHAT" between two members.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IMPTPChatCustom.cpp)
target_link_libraries(sallivo_core PUBLIC peerlink)

talvo_test(sallivo_peerlink_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PeerLinkTest.cpp
  LIBS sallivo_core
  TIMEOUT 120)
