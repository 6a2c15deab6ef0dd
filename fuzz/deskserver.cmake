# Game messages cut from arbitrary bytes into the local desk server, with a
# room connection that records what would reach the room server.
talvo_fuzz(fuzz_desk_server
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeskServerFuzz.cpp
  LIBS lobbycore
  RUNS 10000
  DRIVER_RUNS 20000)
