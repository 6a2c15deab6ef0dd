# The big room's media endpoints: the sender of the local microphone and
# camera and the receivers of the two microphone slots.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RoomMediaFrames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatAVIOCustom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IMPTSChatCustom.cpp)
target_link_libraries(sallivo_core PUBLIC Camvox Roomlink roomframes)

talvo_test(sallivo_roommedia_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatAVIOCustomTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/IMPTSChatCustomTest.cpp
  LIBS sallivo_core mediaserver_double roomserver_double
  TIMEOUT 180)

talvo_test(sallivo_roommedia_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomMediaEndToEndTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/RoomMediaDevicesTest.cpp
  LIBS sallivo_core mediaserver_double roomserver_double
  TIMEOUT 180)
