# The video picture window: a small library of its own, position independent,
# that the client and the plug-ins showing video link. The frame handling of
# the video message (VideoShowFrame) is shared by every video window.
add_library(videoshow STATIC ${CMAKE_CURRENT_LIST_DIR}/IpVideoShow.cpp ${CMAKE_CURRENT_LIST_DIR}/VideoShowFrame.cpp)
set_target_properties(videoshow PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(videoshow PUBLIC Widgetry Camvox plat_ui)
target_link_libraries(talvoclient PUBLIC videoshow)

talvo_test(talvo_videoshow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IpVideoShowTest.cpp
  LIBS talvoclient
  TIMEOUT 120)
if(TARGET talvo_videoshow_tests)
  talvo_path_definitions(talvo_videoshow_tests PRIVATE TALVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
