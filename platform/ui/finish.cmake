# Slider custom draw, sliders taken over by a program's class, and a dialog's
# own background colour.
talvo_test(plat_ui_finish_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/SliderDrawTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DialogColourTest.cpp
  LIBS plat_ui Qt6::Test)
if(TARGET plat_ui_finish_tests)
  # Renders the tests make are kept here to be looked at.
  talvo_path_definitions(plat_ui_finish_tests PRIVATE KIT_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
