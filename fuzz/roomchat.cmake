# The room chat's readers of big-speaker and present notices, its line rules
# and the filter that server text streamed as RTF passes, over arbitrary bytes.
talvo_fuzz(fuzz_room_chat
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomChatFuzz.cpp
  LIBS lobbycore
  RUNS 5000)
