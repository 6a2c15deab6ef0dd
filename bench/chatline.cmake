# A chat line into the friend chat window's history pane next to the bare
# ReplaceSel of the same text at the end of a pane of the same size.
talvo_bench(chatline_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatLineBench.cpp
  LIBS lobbycore)
if(TARGET chatline_bench)
  add_dependencies(chatline_bench lobby_files)
  talvo_path_definitions(chatline_bench PRIVATE CHATLINE_BIN="${CMAKE_BINARY_DIR}/bin")
endif()
