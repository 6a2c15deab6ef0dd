# Room entry, the log-on and its failures, reconnection, and the password
# prompt of ten-person rooms.
target_sources(talvoclient PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TenRoomPassDlg.cpp)

talvo_test(mainroom_rooms_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomRoomsTest.cpp
  LIBS talvoclient roomserver_double
  TIMEOUT 120)
if(TARGET mainroom_rooms_tests)
  add_dependencies(mainroom_rooms_tests talvo_runtime_files)
endif()
