# The webcam photo window and its local preview endpoint: part of the
# client's library.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVIOLocalCustom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmailDlg.cpp
)

# The window on a main window of the tests' own, previewing the synthetic
# camera through the device manager.
talvo_test(talvo_photo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/EmailDlgTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 180)
if(TARGET talvo_photo_tests)
  add_dependencies(talvo_photo_tests talvo_runtime_files)
endif()
