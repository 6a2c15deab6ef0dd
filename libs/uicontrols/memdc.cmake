# The off-screen drawing context and the video frame copy the video windows
# paint with.
target_sources(Widgetry PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IMMemDC.cpp)

talvo_test(widgetry_memdc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IMMemDCTest.cpp
  LIBS Widgetry)
