# The media player's plug-in list, kept in the registry.
target_sources(plat_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PluginRegistrar.cpp)
target_link_libraries(plat_media PUBLIC plat_com plat_registry)

talvo_test(plat_media_registrar_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PluginRegistrarTest.cpp
  LIBS plat_media plat_registry)
