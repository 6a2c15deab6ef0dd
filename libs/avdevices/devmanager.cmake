# The device manager: endpoint and input registries, session start and end,
# its named locks and its timers.
target_sources(Camvox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVIODevManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVIOLocks.cpp
)

talvo_test(camvox_devmanager_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AVIODevManagerTest.cpp
  LIBS Camvox)
