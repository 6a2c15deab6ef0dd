# Run-time class information (names, bases, schemas, creation by name).
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RuntimeClass.cpp)

talvo_test(plat_ui_runtimeclass_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RuntimeClassTest.cpp
  LIBS plat_ui)
