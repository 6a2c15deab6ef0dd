# Widgetry's own-user panel, the verification-code box and the web browser
# wrapper.
target_sources(Widgetry PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VertifyStatic.cpp)

talvo_test(widgetry_panel_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/VertifyStaticTest.cpp
  LIBS Widgetry)
