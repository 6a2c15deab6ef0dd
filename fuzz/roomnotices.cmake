# The room connection's notice and reply parsers.
talvo_fuzz(fuzz_room_notices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomNoticesFuzz.cpp
  LIBS Roomlink
  RUNS 20000)
