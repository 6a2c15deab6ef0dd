# A game desk's handling of the room server's notices, and the desk state.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/desknotices DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_desk_notices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeskNoticesFuzz.cpp
  LIBS Tablekit deskhost Qt6::Widgets
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/desknotices)
