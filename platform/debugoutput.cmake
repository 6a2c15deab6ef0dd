# The debug output channel of platform/sys.
target_sources(plat_sys PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sys/DebugOutput.cpp)
