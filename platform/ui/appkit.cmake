# Messages registered by name, and the kit's parts that the client's start-up
# leans on: the message loop without a main window and the look at other
# programs' windows.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WindowMessages.cpp ${CMAKE_CURRENT_LIST_DIR}/AppProfile.cpp)
target_link_libraries(plat_ui PRIVATE plat_registry)

talvo_test(plat_ui_appkit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AppKitTest.cpp
  LIBS plat_ui plat_registry)
if(TARGET plat_ui_appkit_tests)
  add_dependencies(plat_ui_appkit_tests plat_ui_peer)
endif()
