# The codec manager's audio and video decoders, which take packets from
# peers: random packets, and real packets cut and changed.
talvo_fuzz(fuzz_codec_mgr
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodecMgrFuzz.cpp
  LIBS Camvox
  RUNS 8000)
