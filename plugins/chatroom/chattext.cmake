# The room's chat text: the message format, its strings, the line formatter
# and the HTML view base the room's logs are built on.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChatTextFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatTextStrings.cpp)

talvo_test(sallivo_chattext_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChatTextFormatTest.cpp
  LIBS sallivo_core)
