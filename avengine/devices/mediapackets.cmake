# Pack buffers, the media header writers and the receive frame buffers, part
# of the device layer.
target_sources(mevo_devices PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ILBCBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketBlockPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rtp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SequenceExtender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XVIDBuffer.cpp
)

talvo_test(mevo_mediapacket_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RtpTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PackBufferTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/SequenceExtenderTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ILBCBufferTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/XVIDBufferTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PacketBlockPoolTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MediaPacketCodecTest.cpp
  LIBS mevo_devices mevo_pipeline
  TIMEOUT 60)
