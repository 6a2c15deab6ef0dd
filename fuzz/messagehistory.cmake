# The lobby's reader of a friend's message file over arbitrary bytes.
talvo_fuzz(fuzz_message_history
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageHistoryFuzz.cpp
  LIBS lobbycore
  RUNS 3000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/messagehistory)
