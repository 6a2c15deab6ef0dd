# A peer's message (text, font face and effects) made into transcript HTML.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/chathtml DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_chat_html
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatHtmlFuzz.cpp
  LIBS chatui
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/chathtml)
