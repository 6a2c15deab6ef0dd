# Screenshots: the capture object, its full-screen selection window and the
# selection's tracker.
target_sources(chatcontrols PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MyTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StationView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenGrab.cpp)
find_package(JPEG REQUIRED)
target_link_libraries(chatcontrols PUBLIC plat_image plat_sys)

talvo_test(chatcontrols_screenshot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ScreenshotTest.cpp
  LIBS chatcontrols JPEG::JPEG)
if(TARGET chatcontrols_screenshot_tests)
  # The help panel and the arrow come from the data tool; the renders are
  # kept under the build folder to be looked at.
  add_dependencies(chatcontrols_screenshot_tests screenshotdata_files)
endif()

# The photograph of a real screen, on a virtual X display of its own.
find_program(_xvfb_run xvfb-run)
if(_xvfb_run)
  add_executable(chatcontrols_screen_display_test ${CMAKE_CURRENT_LIST_DIR}/tests/ScreenDisplayTest.cpp)
  target_link_libraries(chatcontrols_screen_display_test PRIVATE talvo_testmain chatcontrols)
  add_test(NAME chatcontrols_screen_display_test
    COMMAND ${_xvfb_run} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:chatcontrols_screen_display_test>)
  set(_display_env "QT_QPA_PLATFORM=xcb")
  if(TALVO_SANITIZE)
    # The X keyboard library copies its key map names with strndup from
    # buffers that are not terminated at the copy's bound; strict string
    # checks stop the program there, in the platform's start-up, before any
    # code of ours runs. The other checks stay on.
    list(APPEND _display_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0")
  endif()
  set_tests_properties(chatcontrols_screen_display_test PROPERTIES
    ENVIRONMENT "${_display_env}" TIMEOUT 120)
endif()
