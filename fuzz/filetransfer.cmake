# Transfer packets into the decoder and the handlers of both engines.
talvo_fuzz(fuzz_filetransfer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FTPPacketFuzz.cpp
  LIBS ferrovo_core
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/filetransfer)
