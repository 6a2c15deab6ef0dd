# A dialog mixing every kind of drawing, the HTML view included: its own
# program, since it loads the web engine (plat_html).
talvo_test(plat_ui_composite_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CompositeDialogTest.cpp
  LIBS plat_ui plat_html plat_sys)
