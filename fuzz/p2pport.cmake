# Peer datagrams to a UDP port with a connection and a STUN port with a
# pending request.
talvo_fuzz(fuzz_p2pport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/P2PPortFuzz.cpp
  LIBS mevo_session
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/p2pport)
