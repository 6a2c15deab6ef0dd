# The desk view's and the anti-cheating view's handling of room notices.
talvo_fuzz(fuzz_deskview_notices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeskViewNoticesFuzz.cpp
  LIBS lobbycore Qt6::Widgets
  RUNS 600
  DRIVER_RUNS 200)
