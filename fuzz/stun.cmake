# The engine's STUN reader, a port's datagram parsing and reply matching.
talvo_fuzz(fuzz_stun
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StunFuzz.cpp
  LIBS mevo_session
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/stun)
