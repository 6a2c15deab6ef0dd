# A 2,000-player list in ten parts through the room handler, next to a memcpy
# of the same bytes.
talvo_bench(roomhandlers_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomHandlersBench.cpp
  LIBS lobbycore)
