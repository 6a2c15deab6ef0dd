# Our iLBC encoder against libavcodec's decoder on the same 30 ms frames.
talvo_bench(ilbc_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IlbcBench.cpp
  LIBS mevo_ilbc PkgConfig::MEVO_AVCODEC)
