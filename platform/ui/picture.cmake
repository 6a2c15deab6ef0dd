# What other threads may ask of windows and hand them (outer sizes, finished
# pictures), and memory contexts over off-screen pictures.
target_sources(plat_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ImageDc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowPicture.cpp
)

talvo_test(plat_ui_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowPictureTest.cpp
  LIBS plat_ui)
if(TARGET plat_ui_picture_tests)
  # Renders the tests make are kept here to be looked at.
  talvo_path_definitions(plat_ui_picture_tests PRIVATE KIT_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
