# Body-cipher throughput next to the system's single-DES ECB on the same bytes.
find_package(OpenSSL REQUIRED)
talvo_bench(packets_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PacketsBench.cpp
  LIBS impacket OpenSSL::Crypto)
