# What the game lobby reports to the main window, read as the main window
# reads it.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/gamelobby DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_game_lobby_message
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameLobbyMessageFuzz.cpp
  LIBS lobbyreaders
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/gamelobby)
