# The static splitter window.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Splitter.cpp)

talvo_test(plat_ui_splitter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SplitterTest.cpp
  LIBS plat_ui Qt6::Test)
