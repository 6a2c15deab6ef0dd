# The outline a window shows when it zooms to or from a place on the screen.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AnimatedRects.cpp)
