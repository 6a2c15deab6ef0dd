# The main menu, the status menu and the tray icon; the system settings; the
# upload results and the web-link handler's commands. The readers of the two
# documents other programs hand over are a small library of their own, so that
# their fuzz target needs nothing else.
add_library(webdocreaders STATIC ${CMAKE_CURRENT_LIST_DIR}/WebDocReaders.cpp)
target_link_libraries(webdocreaders PUBLIC msgreaders plat_xml)
target_link_libraries(mainwnd PUBLIC webdocreaders)
target_sources(mainwnd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MenuTexts.cpp)
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MenuWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomWeb.cpp)

talvo_test(menutexts_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MenuTextsTest.cpp
  LIBS mainwnd)

# The menus, the tray, the settings, uploads and web commands on the main
# window, against the IM server double.
talvo_test(mainroom_menu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomMenuTest.cpp
  LIBS talvoclient imserver_double Qt6::GuiPrivate
  TIMEOUT 120)
if(TARGET mainroom_menu_tests)
  add_dependencies(mainroom_menu_tests talvo_runtime_files)
endif()
if(TARGET mainroom_menu_tests)
  # The settings show the program's version: the test program carries one.
  include(${CMAKE_SOURCE_DIR}/platform/sys/VersionStamp.cmake)
  talvo_stamp_version(mainroom_menu_tests VERSION 2.0.1.8)
endif()
