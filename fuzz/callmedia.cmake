# Arbitrary datagrams into a call endpoint: its audio cache, the worker's
# reassembly in both quality modes, acknowledgements and commands.
talvo_fuzz(fuzz_call_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallMediaFuzz.cpp
  LIBS duetto_core
  RUNS 20000)
