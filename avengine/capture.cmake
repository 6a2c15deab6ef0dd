# The engine's capture devices: the wave input and the cameras; and the
# choice of the microphone as the sound card's recording source. Apart from the device layer
# because it needs the sound and camera layers and the wave-input recorder.
add_library(mevo_capture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/devices/WaveCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices/VideoCaptureDx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices/MicRecordSource.cpp
)
set_target_properties(mevo_capture PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(mevo_capture PUBLIC mevo_devices plat_media waverec Threads::Threads)

talvo_test(mevo_capture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/tests/WaveCaptureTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/devices/tests/VideoCaptureDxTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/devices/tests/MicRecordSourceTest.cpp
  LIBS mevo_capture plat_core
  TIMEOUT 120)
