# The plug-in host and the room documents for the chat-room plug-in: a static
# library the client takes in and the tests link alone.
add_library(pluginhost STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PluginHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostRoomMessage.cpp
)
target_link_libraries(pluginhost PUBLIC HostAdd coredata plat_xml plat_ui plat_sys ${CMAKE_DL_LIBS})
target_link_libraries(talvoclient PUBLIC pluginhost)

talvo_test(pluginhost_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PluginHostTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/HostRoomMessageTest.cpp
  LIBS pluginhost testplugin_log)
if(TARGET pluginhost_tests)
  add_dependencies(pluginhost_tests testplugins)
  talvo_path_definitions(pluginhost_tests PRIVATE TESTPLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins")
endif()

# The main window hosting the plug-ins, in the client's library.
talvo_test(mainroom_plugins_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomPluginsTest.cpp
  LIBS talvoclient testplugin_log)
if(TARGET mainroom_plugins_tests)
  add_dependencies(mainroom_plugins_tests testplugins talvo_runtime_files)
  talvo_path_definitions(mainroom_plugins_tests PRIVATE TESTPLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins")
endif()
