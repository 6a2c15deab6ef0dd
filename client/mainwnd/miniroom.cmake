# The favourite video-room list of the main window.
target_sources(mainwnd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MiniRoomCtrl.cpp)

talvo_test(miniroom_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MiniRoomCtrlTest.cpp
  LIBS mainwnd)
if(TARGET miniroom_tests)
  # The renders use the default skin.
  add_dependencies(miniroom_tests default_skin)
endif()
