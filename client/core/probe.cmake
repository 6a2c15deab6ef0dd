# Server probing and the IM session's asynchronous socket with its registry.
add_library(coreprobe STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ServerProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AsyncSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MySocket.cpp
)
target_link_libraries(coreprobe PUBLIC corerecords plat_net plat_core Qt6::Core)

talvo_test(coreprobe_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProbeTestServers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ProbeTestMySocket.cpp
  LIBS coreprobe udp_responder
  TIMEOUT 60)
