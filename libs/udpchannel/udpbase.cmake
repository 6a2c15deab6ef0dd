# The UDP socket wrapper and the timer thread: one small static library that
# Canalyx, Roomlink and the plug-ins link into their shared objects.
add_library(udpbase STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IMUdpSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GenTimer.cpp
)
set_target_properties(udpbase PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(udpbase PUBLIC plat_net plat_sys plat_core)

talvo_test(udpbase_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IMUdpSocketTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/GenTimerTest.cpp
  LIBS udpbase udp_responder
  TIMEOUT 60)
