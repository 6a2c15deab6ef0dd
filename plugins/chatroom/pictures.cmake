# Pictures: bitmap files and the still picture sent as video instead of the
# camera. Loading and fitting pictures is the shared picture library's.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapVideoInput.cpp)
target_link_libraries(sallivo_core PUBLIC picturekit plat_com plat_sys)

talvo_test(sallivo_pictures_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/EnBitmapTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/BitmapFileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PictureTest.cpp
  LIBS sallivo_core)

talvo_test(sallivo_stillinput_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BitmapVideoInputTest.cpp
  LIBS sallivo_core
  TIMEOUT 180)
