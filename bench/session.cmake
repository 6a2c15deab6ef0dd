# Server packets carried from the socket to a link callback, next to a bare
# receive loop on the same traffic.
talvo_bench(session_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionBench.cpp
  LIBS coresession)
