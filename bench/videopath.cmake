# The device manager's video path next to the bare H.264 calls it stands on:
# camera frames encoded for two endpoints, and received frames decoded to a
# media interface.
talvo_bench(video_path_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoPathBench.cpp
  LIBS Camvox plat_media Qt6::Widgets)
