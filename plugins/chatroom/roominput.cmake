# The room's input: the input editor with its tool bar, emoticon picker,
# manager and screen capture, the sending of room text and pictures from the
# text chat pane, and the broadcast composer.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MsgEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomFormatBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomPicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomScreenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomSend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BroadMsgSendDlg.cpp)

talvo_test(sallivo_roominput_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomInputTest.cpp
  LIBS sallivo_core pluginhost_support Qt6::Test
  TIMEOUT 300)
if(TARGET sallivo_roominput_tests)
  add_dependencies(sallivo_roominput_tests Sallivo)
  talvo_path_definitions(sallivo_roominput_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files roominputdata_files
          screenshotdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roominput_tests ${_data})
    endif()
  endforeach()
endif()

# Typed text, a screenshot and a broadcast through the room's real connection
# to the room server double, the picture through the web host double.
talvo_test(sallivo_roominput_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomInputEndToEndTest.cpp
  LIBS sallivo_core pluginhost_support roomclient_core roomserver_double webhost_double coreupload
  TIMEOUT 300)
if(TARGET sallivo_roominput_e2e_tests)
  add_dependencies(sallivo_roominput_e2e_tests Sallivo)
  talvo_path_definitions(sallivo_roominput_e2e_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files roominputdata_files
          screenshotdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roominput_e2e_tests ${_data})
    endif()
  endforeach()
endif()
