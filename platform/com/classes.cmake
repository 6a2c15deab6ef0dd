# In-process classes by class id (CoCreateInstance over the registry's
# InprocServer32 keys) and the registration program that modules are run
# through.
target_sources(plat_com PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ClassRegistry.cpp)
target_link_libraries(plat_com PUBLIC plat_registry PRIVATE ${CMAKE_DL_LIBS})

add_executable(regsvr32 ${CMAKE_CURRENT_LIST_DIR}/regsvr32.cpp)
target_link_libraries(regsvr32 PRIVATE plat_com ${CMAKE_DL_LIBS})

# A small module of two classes for the tests.
add_library(plat_com_testserver MODULE ${CMAKE_CURRENT_LIST_DIR}/tests/TestServer.cpp)
target_link_libraries(plat_com_testserver PRIVATE plat_com plat_registry)

talvo_test(plat_com_class_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ClassRegistryTest.cpp
  LIBS plat_com plat_registry)
if(TARGET plat_com_class_tests)
  add_dependencies(plat_com_class_tests regsvr32 plat_com_testserver)
  talvo_path_definitions(plat_com_class_tests PRIVATE
    REGSVR32="$<TARGET_FILE:regsvr32>" TEST_SERVER="$<TARGET_FILE:plat_com_testserver>")
endif()
