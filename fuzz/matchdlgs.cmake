# The match dialogs: arbitrary sign-up results, queue notices and exit
# answers, and arbitrary match entry replies read by the sign-up dialogs.
talvo_fuzz(fuzz_match_dlgs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatchDlgsFuzz.cpp
  LIBS lobbycore Qt6::Widgets
  RUNS 25
  DRIVER_RUNS 20)
