# Datagrams to a relay port whose first entry has an Allocate pending.
talvo_fuzz(fuzz_relay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RelayFuzz.cpp
  LIBS mevo_session
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/relay)
