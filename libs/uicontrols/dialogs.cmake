# Widgetry's window bases: the skinned plain dialog and the picture-shaped window.
target_sources(Widgetry PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BitmapRgnWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IMFaceGo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadFileBmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IMTransparentStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IMMsgDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NewMapEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HyperLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StaticEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorldEdit.cpp)

talvo_test(widgetry_dialog_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/BitmapRgnWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IMFaceGoTest.cpp
  LIBS Widgetry)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(widgetry_frame_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/LoadFileBmpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MyDlgTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IMMsgDlgTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IMTransparentStaticTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SplitterAndTipTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/HyperLinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/StaticExWorldEditTest.cpp
  LIBS Widgetry Qt6::Test)
if(TARGET widgetry_frame_tests AND TARGET default_skin)
  add_dependencies(widgetry_frame_tests default_skin)
endif()
