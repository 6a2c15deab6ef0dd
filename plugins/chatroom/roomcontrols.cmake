# The room's own controls: the pane splitter, the dialog base of the
# plug-in's dialogs, the multi-colour static and scrolling banner, the colour
# picker and the plug-in's sortable list.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MultiColorStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BannerStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorPickerCB.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortListCtrl.cpp)

talvo_test(sallivo_roomcontrols_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SplitterTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PluginMyDlgTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/BannerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ColorPickerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PluginSortListTest.cpp
  LIBS sallivo_core Qt6::Test)
if(TARGET sallivo_roomcontrols_tests)
  talvo_path_definitions(sallivo_roomcontrols_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
