# Cinemon's title packages: arbitrary bytes as a .tit archive, read, opened
# and deleted inside a scratch data root.
talvo_fuzz(fuzz_cinemon_titles
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CinemonTitlesFuzz.cpp
  LIBS cinemon_core
  RUNS 3000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/cinemontitles)
