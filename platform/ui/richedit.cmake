# The rich edit control of the window kit.
target_sources(plat_ui PRIVATE RichEdit.cpp ServerRtf.cpp)

talvo_test(plat_ui_richedit_tests
  SOURCES tests/RichEditTest.cpp
  LIBS plat_ui)
