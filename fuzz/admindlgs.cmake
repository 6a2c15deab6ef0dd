# The game masters' configuration dialogs: arbitrary room and server
# configurations read into their controls and rich edits.
talvo_fuzz(fuzz_admin_dlgs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdminDlgsFuzz.cpp
  LIBS lobbycore Qt6::Widgets
  RUNS 40
  DRIVER_RUNS 80)
