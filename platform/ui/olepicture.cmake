# Picture objects of the system's picture loader, from files and streams.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OlePicture.cpp)

talvo_test(plat_ui_olepicture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OlePictureTest.cpp
  LIBS plat_ui plat_com)
