# Room-server messages cut from arbitrary bytes into a room connection
# without a socket, with do-nothing windows and desk server.
talvo_fuzz(fuzz_room_handlers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomHandlersFuzz.cpp
  LIBS lobbycore)
