# The chat-room plug-in's binary host messages, through both entry points.
talvo_fuzz(fuzz_sallivo_vs_message
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SallivoVsMessageFuzz.cpp
  LIBS sallivo_core pluginhost_support
  RUNS 20000)
