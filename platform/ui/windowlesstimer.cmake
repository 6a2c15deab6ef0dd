# Timers of no window, for libraries that keep timers of their own.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WindowlessTimer.cpp)

talvo_test(plat_ui_windowless_timer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowlessTimerTest.cpp
  LIBS plat_ui)
