# Modal loops hold their owners only; dialogs' radio groups, focus and
# placement.
talvo_test(plat_ui_modality_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ModalityTest.cpp
  LIBS plat_ui Qt6::GuiPrivate)
