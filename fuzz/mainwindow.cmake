# The main window's readers of the main server's friend, chat, text and
# double-score messages and of the room's chat and notice lines, over
# arbitrary bytes.
talvo_fuzz(fuzz_main_window_readers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowReadersFuzz.cpp
  LIBS lobbycore
  RUNS 1500
  DRIVER_RUNS 500)
