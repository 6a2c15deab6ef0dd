# The engine's media datagrams: the wire header reader and both receive frame
# buffers' filing and play-out. Its seeds are copied into the build, as
# libFuzzer adds the inputs it finds to that folder.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/mediapackets DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_media_packets
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaPacketFuzz.cpp
  LIBS mevo_devices
  RUNS 5000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/mediapackets)
