# Relayed room media (audio and video datagrams) into a slot receiver.
talvo_fuzz(fuzz_room_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoomMediaFuzz.cpp
  LIBS sallivo_core
  RUNS 20000)
