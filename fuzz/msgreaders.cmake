# What peers send in invitations and channel signals, read as the main
# window reads it.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/invitation ${CMAKE_CURRENT_LIST_DIR}/corpus/channelcall
     DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_invitation_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InvitationReaderFuzz.cpp
  LIBS msgreaders
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/invitation)
talvo_fuzz(fuzz_channel_call_reader
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelCallReaderFuzz.cpp
  LIBS msgreaders
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/channelcall)
