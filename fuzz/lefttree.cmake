# The game tree's readers of the main server's room, match, count and
# activity messages over arbitrary bytes.
talvo_fuzz(fuzz_left_tree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LeftTreeFuzz.cpp
  LIBS lobbycore
  RUNS 5000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/lefttree)
