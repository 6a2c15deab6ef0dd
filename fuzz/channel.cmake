# The channel's datagram readers: direct and relayed datagrams, NAT notices.
talvo_fuzz(fuzz_channel_datagram
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelDatagramFuzz.cpp
  LIBS Canalyx
  RUNS 20000)
