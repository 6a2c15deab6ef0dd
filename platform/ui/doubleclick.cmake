# The desktop's double-click time.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DoubleClick.cpp)
