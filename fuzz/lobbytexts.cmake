# The lobby's readers of other programs' texts: the IM client's documents,
# the start document and login replies of any size.
talvo_fuzz(fuzz_lobby_texts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LobbyTextsFuzz.cpp
  LIBS ludoraapp Qt6::Widgets
  RUNS 800
  DRIVER_RUNS 3000)
