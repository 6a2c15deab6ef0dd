# The room server double running a room with several members: against
# datagrams built by hand, and end to end with roomclient members.
talvo_test(roomserver_member_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomserver/tests/RoomMembersTest.cpp
  LIBS roomserver_double
  TIMEOUT 120)
talvo_test(roomserver_member_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/roomserver/tests/RoomMembersEndToEndTest.cpp
  LIBS mediaserver_double
  TIMEOUT 120)
if(TARGET roomserver_member_e2e_tests)
  add_dependencies(roomserver_member_e2e_tests roomserverd roomclient)
endif()
