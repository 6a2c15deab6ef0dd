# The video road from the encode sender through the video decode-play to the
# painter, against the raw codec.
talvo_bench(video_road_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VideoRoadBench.cpp
  LIBS mevo_pipeline mevo_session xvidcore)
