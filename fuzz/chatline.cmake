# A room chat message off the wire made into both kinds of log line.
talvo_fuzz(fuzz_chat_line
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatLineFuzz.cpp
  LIBS sallivo_core
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/chatline)
