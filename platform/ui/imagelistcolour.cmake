# 16-bit image lists and their background colour.
talvo_test(plat_ui_imagelist_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ImageListColourTest.cpp
  LIBS plat_ui)
