# Column heading clicks of report lists reach the list's parent.
talvo_test(plat_ui_columnclick_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ColumnClickTest.cpp
  LIBS plat_ui Qt6::Test)
