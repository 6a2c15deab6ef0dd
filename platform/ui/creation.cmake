# Windows made and moved as the desktop does it (first messages, erasing,
# sizes of hidden children, new parents, radio groups, plain list rows) and
# file loaders reading backslash paths.
talvo_test(plat_ui_creation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CreationTest.cpp
  LIBS plat_ui plat_sys)
