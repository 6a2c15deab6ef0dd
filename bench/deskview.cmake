# The desk view's painting from its desk picture next to a raw QPainter copy.
talvo_bench(deskview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeskViewBench.cpp
  LIBS lobbycore)
if(TARGET deskview_bench)
  add_dependencies(deskview_bench TestDesk lobby_files)
  talvo_path_definitions(deskview_bench PRIVATE DESKVIEW_BIN="${CMAKE_BINARY_DIR}/bin")
endif()
