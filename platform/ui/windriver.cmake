# The window driver, present in every program of the kit but started only
# when TALVO_WINDRIVER names its socket.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WindowDriver.cpp)
# Real input enters through the toolkit's window-system interface.
target_link_libraries(plat_ui PRIVATE Qt6::GuiPrivate)
