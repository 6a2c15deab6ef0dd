# Arbitrary datagrams into the client's peer-to-peer video endpoint, which
# hands them to its worker for decoding and frame reassembly.
talvo_fuzz(fuzz_ptp_video
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PtpVideoFuzz.cpp
  LIBS talvoclient
  RUNS 20000)
