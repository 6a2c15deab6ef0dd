# What the kit's controls leave out is reported, and fails a test that asks.
talvo_test(plat_ui_unsupported_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/UnsupportedTest.cpp
  LIBS plat_ui)
