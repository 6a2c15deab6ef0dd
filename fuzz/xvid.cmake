# The video codec's decoder that takes frames from peers: random frames, and
# real frames of its own size and of others changed and cut.
talvo_fuzz(fuzz_xvid_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XvidDecodeFuzz.cpp
  LIBS mevo_devices
  RUNS 4000
  DRIVER_RUNS 1000)
