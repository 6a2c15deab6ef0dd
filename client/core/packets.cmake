# IM packet buffers, the body cipher and password digests: one static library
# that the client core and Roomlink both link.
add_library(impacket STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Cipher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MD5.cpp
)
target_include_directories(impacket PUBLIC ${PROJECT_SOURCE_DIR})

find_package(OpenSSL REQUIRED)
talvo_test(impacket_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PacketTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/CipherTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MD5Test.cpp
  LIBS impacket OpenSSL::Crypto)
