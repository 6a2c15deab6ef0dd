# The room's HTML views: the chat history log with its picture actions, and
# the broadcast pane.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HTMLCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BroadMsgHtmlCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemBroadDlg.cpp)

talvo_test(sallivo_chatviews_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatLogViewTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/BroadcastViewTest.cpp
  LIBS sallivo_core pluginhost_support webhost_double Qt6::Test
  TIMEOUT 300)
if(TARGET sallivo_chatviews_tests)
  add_dependencies(sallivo_chatviews_tests Sallivo)
  talvo_path_definitions(sallivo_chatviews_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
  foreach(_pictures emotiondata_files roombadges_files)
    if(TARGET ${_pictures})
      add_dependencies(sallivo_chatviews_tests ${_pictures})
    endif()
  endforeach()
endif()

# A broadcast through a real room connection and the room server double.
talvo_test(sallivo_broadcast_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BroadcastEndToEndTest.cpp
  LIBS sallivo_core pluginhost_support roomclient_core roomserver_double
  TIMEOUT 120)
if(TARGET sallivo_broadcast_e2e_tests)
  add_dependencies(sallivo_broadcast_e2e_tests Sallivo)
  talvo_path_definitions(sallivo_broadcast_e2e_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
