# The room's text chat pane: its controls and chat targets, the target menu
# and the showing of room text, notices and gift lines.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TextChatDlg.cpp)

talvo_test(sallivo_textchat_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextChatPaneTest.cpp
  LIBS sallivo_core pluginhost_support Qt6::Test Qt6::GuiPrivate
  TIMEOUT 300)
talvo_test(sallivo_textchat_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TextChatEndToEndTest.cpp
  LIBS sallivo_core pluginhost_support roomclient_core roomserver_double
  TIMEOUT 300)
foreach(_test sallivo_textchat_tests sallivo_textchat_e2e_tests)
  if(TARGET ${_test})
    add_dependencies(${_test} Sallivo)
    talvo_path_definitions(${_test} PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
      SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
    foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files roominputdata_files)
      if(TARGET ${_data})
        add_dependencies(${_test} ${_data})
      endif()
    endforeach()
  endif()
endforeach()
