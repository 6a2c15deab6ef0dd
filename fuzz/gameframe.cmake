# The game sockets' message splitter and body reader, over pieces cut anywhere.
talvo_fuzz(fuzz_game_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameFrameFuzz.cpp
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/gameframe)
