# The capture device list, the webcam photo dialog and the audio and video
# pages of the preferences: part of the client's library.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IMCap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionAVDlg.cpp
)

talvo_test(talvo_capture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/IMCapTest.cpp
  LIBS talvoclient
  TIMEOUT 120)

talvo_test(talvo_avpages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OptionAVPagesTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 120)
if(TARGET talvo_avpages_tests)
  add_dependencies(talvo_avpages_tests talvo_runtime_files)
endif()
