# The pixels a parent window shows under a child, for controls drawn over a
# skinned background.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ParentPixels.cpp)

talvo_test(plat_ui_parentpixels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ParentPixelsTest.cpp
  LIBS plat_ui)
