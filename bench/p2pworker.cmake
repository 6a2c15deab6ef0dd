# Media datagrams through the P2P worker to a channel, next to a bare
# receive loop on the same traffic.
talvo_bench(p2p_worker_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/P2PWorkerBench.cpp
  LIBS mevo_session)
