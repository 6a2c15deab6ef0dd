# The window driver, present in every program of the kit but started only
# when TALVO_WINDRIVER names its socket.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WindowDriver.cpp)
