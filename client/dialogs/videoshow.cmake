# The video picture window: part of the client's library.
target_sources(talvoclient PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IpVideoShow.cpp)

talvo_test(talvo_videoshow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IpVideoShowTest.cpp
  LIBS talvoclient
  TIMEOUT 120)
if(TARGET talvo_videoshow_tests)
  target_compile_definitions(talvo_videoshow_tests PRIVATE TALVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
