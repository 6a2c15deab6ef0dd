# The IM session engine and the link with its window registry.
add_library(coresession STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UdpSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UdpSessionDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UdpSessionRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UdpSessionNotices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqWindow.cpp
)
target_link_libraries(coresession PUBLIC impacket corerecords coreconfig coreprobe plat_net plat_sys plat_core)

talvo_test(coresession_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/UdpSessionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UdpSessionDoubleTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/NuqLinkTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/NuqLinkWindowTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UdpSessionRequestsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UdpSessionNoticesTest.cpp
  LIBS coresession imserver_double udp_responder plat_ui imclient_link
  TIMEOUT 120)
