# The room's chat text: the message format, its strings, the line formatter
# and the HTML view base the room's logs are built on.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChatTextFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatTextStrings.cpp)

talvo_test(sallivo_chattext_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatTextFormatTest.cpp
  LIBS sallivo_core)

# The line formatter writes colours the way the chat controls do.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CompareNoCaseN.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatLineFormatter.cpp)
target_link_libraries(sallivo_core PUBLIC chatcontrols)

talvo_test(sallivo_chatline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatLineFormatterTest.cpp
  LIBS sallivo_core)

# The HTML view base of the room's logs.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MoreHtmlView.cpp)
talvo_test(sallivo_htmlview_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomHtmlViewTest.cpp
  LIBS sallivo_core pluginhost_support
  TIMEOUT 300)
if(TARGET sallivo_htmlview_tests)
  add_dependencies(sallivo_htmlview_tests Sallivo)
  talvo_path_definitions(sallivo_htmlview_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()

# A message through a real room connection and back.
talvo_test(sallivo_chattext_roundtrip_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatTextRoundTripTest.cpp
  LIBS sallivo_core roomclient_core roomserver_double
  TIMEOUT 120)
