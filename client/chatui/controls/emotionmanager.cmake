# The sortable list and the custom emoticon manager built on it.
target_sources(chatcontrols PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SortListCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExpressManaDlg.cpp)

talvo_test(chatcontrols_sortlist_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SortListCtrlTest.cpp
  LIBS chatcontrols)

# The manager over a scratch account folder and the host's real per-user store.
talvo_test(chatcontrols_emotionmanager_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ExpressManaDlgTest.cpp
  LIBS chatcontrols mainwnd Widgetry Vernizo)
if(TARGET chatcontrols_emotionmanager_tests)
  add_dependencies(chatcontrols_emotionmanager_tests default_skin emotiondata_files)
endif()
