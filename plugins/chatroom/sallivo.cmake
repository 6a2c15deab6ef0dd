# The plug-in object, its packets and texts, and the module the host loads.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IMPTPChatPlugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlgPacket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SallivoStrings.cpp)
target_link_libraries(sallivo_core PUBLIC HostAdd Canalyx plat_core)

include(${CMAKE_SOURCE_DIR}/outside/hostadd/HostAddPlugin.cmake)
hostadd_plugin(Sallivo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SallivoEntry.cpp
  LIBS sallivo_core)

talvo_test(sallivo_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PlgPacketTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PluginObjectTest.cpp
  LIBS sallivo_core pluginhost_support)
if(TARGET sallivo_plugin_tests)
  add_dependencies(sallivo_plugin_tests Sallivo)
  talvo_path_definitions(sallivo_plugin_tests PRIVATE
    SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
endif()
