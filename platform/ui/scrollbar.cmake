# The scroll bar control and the colour chooser.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ScrollBar.cpp)

talvo_test(plat_ui_scrollbar_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ScrollBarTest.cpp
  LIBS plat_ui Qt6::Test)
