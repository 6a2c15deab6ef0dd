# The owner-drawn report list.
target_sources(mainwnd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ListCtrlEx.cpp)

talvo_test(listctrlex_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ListCtrlExTest.cpp
  LIBS mainwnd)
