# Reassembly of chunked video frames, shared by the room receivers and the
# members' peer links, and the one-to-one call service's media datagrams.
add_library(roomframes STATIC ${CMAKE_CURRENT_LIST_DIR}/RoomFrameAssembly.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVIOPackets.cpp)
set_target_properties(roomframes PROPERTIES POSITION_INDEPENDENT_CODE ON)

talvo_test(roomframes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomFrameAssemblyTest.cpp
  LIBS roomframes)
