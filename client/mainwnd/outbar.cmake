# The list bar of the main window's lists.
target_sources(mainwnd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OutBarCtrl.cpp)

talvo_test(outbar_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OutBarCtrlTest.cpp
  LIBS mainwnd)
