# Chunk reassembly of video frames next to a plain memcpy of the same bytes.
talvo_bench(roomframes_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomFrameAssemblyBench.cpp
  LIBS roomframes)
