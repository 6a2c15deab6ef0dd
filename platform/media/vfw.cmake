# The installable video compressor calls, with "X264" (H.264) installed; it
# reads its settings from the registry store.
target_sources(plat_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Vfw.cpp)
target_link_libraries(plat_media PRIVATE plat_registry)

talvo_test(plat_media_vfw_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/VfwTest.cpp
  LIBS plat_media plat_registry)
