# The iLBC decode path that takes frames from peers: any bytes, any length.
talvo_fuzz(fuzz_ilbc_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IlbcDecodeFuzz.cpp
  LIBS mevo_devices
  RUNS 20000)
