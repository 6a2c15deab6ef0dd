# The tree control's item geometry and visible walks, and the tree view.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TreeModel.cpp)

talvo_test(plat_ui_treeview_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TreeViewTest.cpp
  LIBS plat_ui Qt6::Test)
