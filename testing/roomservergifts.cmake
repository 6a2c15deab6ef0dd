# The room server double's gifts, against datagrams built by hand.
talvo_test(roomserver_gift_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomserver/tests/GiftNoticeTest.cpp
  LIBS roomserver_double
  TIMEOUT 60)
