# A frame's trip through the video codec, ours next to the direct libxvidcore
# calls on the same frames.
talvo_bench(xvid_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XvidBench.cpp
  LIBS mevo_devices xvidcore)
