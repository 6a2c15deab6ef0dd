# The host services' working parts and the plug-ins' per-user lists.
target_sources(mainwnd PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserStores.cpp)
target_link_libraries(mainwnd PUBLIC coredata coresession coresys HostAdd plat_xml)

talvo_test(hostservices_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HostServicesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UserStoresTest.cpp
  LIBS mainwnd imchannelhost imserver_double
  TIMEOUT 90)

# The host services as a loaded plug-in calls them, signed in.
talvo_test(hostservices_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HostServicesPluginTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 120)
if(TARGET hostservices_plugin_tests)
  add_dependencies(hostservices_plugin_tests testplugins talvo_runtime_files)
  talvo_path_definitions(hostservices_plugin_tests PRIVATE TESTPLUGIN_DIR="${CMAKE_BINARY_DIR}/testplugins")
endif()
