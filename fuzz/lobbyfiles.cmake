# The lobby's own configuration files (game table, recent games, areas,
# expansion id) over arbitrary bytes.
talvo_fuzz(fuzz_lobby_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LobbyFilesFuzz.cpp
  LIBS lobbycore
  RUNS 2000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/lobbyfiles)
