# The show-picture updater's index files: arbitrary bytes as the server's
# FinalFileInfo against a fixed local index, read, compared and written as the
# work file. Every write of the work file reaches the disk, so the runs are few.
talvo_fuzz(fuzz_show_updater
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShowUpdaterFuzz.cpp
  LIBS lobbycore
  RUNS 300
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/showupdater)
