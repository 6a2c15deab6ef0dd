# The list bar of the main window's lists, and the program's resources it uses.
target_sources(mainwnd PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OutBarCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TalvoResources.cpp)
target_link_libraries(mainwnd PUBLIC plat_sys)

talvo_test(outbar_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OutBarCtrlTest.cpp
  LIBS mainwnd)
if(TARGET outbar_tests)
  # The cursors of the tests are the ones the build draws.
  add_dependencies(outbar_tests coredata_files)
endif()
