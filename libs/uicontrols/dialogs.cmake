# Widgetry's window bases: the skinned plain dialog and the picture-shaped window.
target_sources(Widgetry PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BitmapRgnWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IMFaceGo.cpp)

talvo_test(widgetry_dialog_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/BitmapRgnWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IMFaceGoTest.cpp
  LIBS Widgetry)
