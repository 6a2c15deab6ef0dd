# The device manager's audio path next to the bare Speex calls it stands on:
# capture frames encoded for two endpoints, and received packets decoded
# into the playback queue.
talvo_bench(audio_path_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioPathBench.cpp
  LIBS Camvox plat_media Qt6::Widgets)
