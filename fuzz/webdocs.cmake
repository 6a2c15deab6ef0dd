# The documents other programs hand the main window: upload replies and web
# commands.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/webdocs DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_web_doc_readers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebDocReadersFuzz.cpp
  LIBS webdocreaders
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/webdocs)
