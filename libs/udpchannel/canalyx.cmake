# Canalyx: the UDP channel library (channel manager, service factories and
# endpoints, channels and their signalling).
find_package(pugixml REQUIRED)

add_library(Canalyx SHARED
  ${CMAKE_CURRENT_LIST_DIR}/ChannelCustom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelSignalXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CustomFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Markup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UDPChannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UDPChannelManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UDPChannelPath.cpp
)
target_link_libraries(Canalyx PUBLIC HostAdd udpbase pugixml::pugixml plat_net plat_sys plat_core Threads::Threads)

talvo_test(canalyx_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MarkupTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ChannelSignalXmlTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UDPChannelManagerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UDPChannelTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UDPChannelPathTest.cpp
  LIBS Canalyx
  TIMEOUT 120)
