# Standard 3D edges and scroll-arrow frame controls.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FrameDraw.cpp)

talvo_test(plat_ui_framedraw_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/FrameDrawTest.cpp
  LIBS plat_ui)
if(TARGET plat_ui_framedraw_tests)
  # Renders the tests make are kept here to be looked at.
  talvo_path_definitions(plat_ui_framedraw_tests PRIVATE KIT_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
