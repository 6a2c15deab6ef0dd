# When the user last gave input: the X server's screen-saver idle counter where
# the extension's library is there, else the program's own input events.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LastInput.cpp)
find_package(X11)
if(X11_FOUND AND X11_Xscreensaver_FOUND)
  target_compile_definitions(plat_ui PRIVATE TALVO_HAVE_XSS=1)
  target_include_directories(plat_ui PRIVATE ${X11_INCLUDE_DIR})
  target_link_libraries(plat_ui PRIVATE X11::X11 X11::Xss)
endif()
