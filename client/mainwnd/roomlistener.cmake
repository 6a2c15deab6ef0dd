# The main window's chat-room listener: the room caches (a small library of
# their own, which the main window's controls library and the test plug-in
# host both take in, testable alone) and the listener slots and media relay
# (in the client's library).
add_library(roomcaches STATIC ${CMAKE_CURRENT_LIST_DIR}/RoomCaches.cpp)
set_target_properties(roomcaches PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(mainwnd PUBLIC roomcaches)
target_sources(talvoclient PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MainRoomChatListen.cpp)

talvo_test(roomcaches_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomCachesTest.cpp
  LIBS mainwnd)

# The listener slots as the connection library calls them, with the test
# plug-in as the chat-room plug-in; and end to end against the room and media
# server doubles.
talvo_test(mainroom_chatlisten_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomChatListenTest.cpp
  LIBS talvoclient testplugin_log roomserver_double mediaserver_double
  TIMEOUT 120)
if(TARGET mainroom_chatlisten_tests)
  add_dependencies(mainroom_chatlisten_tests testplugins talvo_runtime_files roomclient)
  talvo_path_definitions(mainroom_chatlisten_tests PRIVATE TESTPLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins")
endif()
