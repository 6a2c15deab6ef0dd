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
  set_tests_properties(chatcontrols_screen_display_test PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120)
endif()
