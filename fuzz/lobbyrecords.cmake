# The lobby's player and room records and the per-user friend file over
# arbitrary bytes.
talvo_fuzz(fuzz_lobby_records
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LobbyRecordsFuzz.cpp
  LIBS lobbycore
  RUNS 2000)
