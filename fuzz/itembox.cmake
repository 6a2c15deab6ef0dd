# The item box's list answers: arbitrary bytes of any size under any id.
talvo_fuzz(fuzz_item_box
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ItemBoxFuzz.cpp
  LIBS lobbycore Qt6::Widgets
  RUNS 400)
