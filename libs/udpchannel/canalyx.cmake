# Canalyx: the UDP channel library (channel manager, service factories and
# endpoints, channels and their signalling).
add_library(Canalyx SHARED
  ${CMAKE_CURRENT_LIST_DIR}/ChannelCustom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelSignalXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CustomFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UDPChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UDPChannelManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UDPChannelPath.cpp
)
target_link_libraries(Canalyx PUBLIC HostAdd udpbase plat_xml plat_net plat_sys plat_core Threads::Threads)

talvo_test(canalyx_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChannelSignalXmlTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UDPChannelManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UDPChannelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UDPChannelPathTest.cpp
  LIBS Canalyx
  TIMEOUT 120)

# One client of the two-process channel test.
add_executable(canalyx_e2e_peer ${CMAKE_CURRENT_LIST_DIR}/tests/ChannelPeerMain.cpp)
target_link_libraries(canalyx_e2e_peer PRIVATE Canalyx imchannelhost)

talvo_test(canalyx_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChannelTwoProcessTest.cpp
  LIBS imserver_nathelp relayserver_double
  TIMEOUT 120)
if(TARGET canalyx_e2e_tests)
  add_dependencies(canalyx_e2e_tests canalyx_e2e_peer)
  talvo_path_definitions(canalyx_e2e_tests PRIVATE CANALYX_E2E_PEER="$<TARGET_FILE:canalyx_e2e_peer>")
endif()
