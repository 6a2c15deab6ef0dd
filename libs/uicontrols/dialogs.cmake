# Widgetry's window bases: the picture-shaped window.
target_sources(Widgetry PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BitmapRgnWindow.cpp)

talvo_test(widgetry_dialog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BitmapRgnWindowTest.cpp
  LIBS Widgetry)
