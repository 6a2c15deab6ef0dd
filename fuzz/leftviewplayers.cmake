# The left pane's player list and item panel under arbitrary room notices of
# any size, with the room's currency changing between them.
talvo_fuzz(fuzz_left_view_players
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LeftViewPlayersFuzz.cpp
  LIBS ludoraapp Qt6::Widgets
  RUNS 2000)
