# Nested loops whose owner goes while they run, and the toolkit's own
# pickers: real dialogs, so on a virtual X display of their own.
find_program(_xvfb_run xvfb-run)
if(_xvfb_run)
  add_executable(plat_ui_nestedloops_tests ${CMAKE_CURRENT_LIST_DIR}/tests/NestedLoopsTest.cpp)
  target_link_libraries(plat_ui_nestedloops_tests PRIVATE talvo_testmain plat_ui Qt6::GuiPrivate)
  add_test(NAME plat_ui_nestedloops_tests
    COMMAND ${_xvfb_run} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:plat_ui_nestedloops_tests>)
  set(_loops_env "QT_QPA_PLATFORM=xcb")
  if(TALVO_SANITIZE)
    # The X keyboard library copies its key map names with strndup from
    # buffers that are not terminated at the copy's bound; strict string
    # checks stop the program in the platform's start-up.
    list(APPEND _loops_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=0")
  endif()
  set_tests_properties(plat_ui_nestedloops_tests PROPERTIES ENVIRONMENT "${_loops_env}" TIMEOUT 240)
endif()
