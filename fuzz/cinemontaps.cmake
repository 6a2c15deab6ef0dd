# The media plug-in's readers of the two tap memories, over whatever another
# process left in them.
talvo_fuzz(fuzz_cinemon_taps
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CinemonTapsFuzz.cpp
  LIBS cinemon_core
  RUNS 3000)
# It writes the memories the tap tests use.
set_tests_properties(fuzz_cinemon_taps PROPERTIES RESOURCE_LOCK tap_memory)
