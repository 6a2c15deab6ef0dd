# Reading the picture's address out of an upload host's reply page.
file(COPY ${CMAKE_CURRENT_LIST_DIR}/corpus/imageurl DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/corpus)
talvo_fuzz(fuzz_image_url
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageUrlFuzz.cpp
  LIBS coreimageurl
  RUNS 20000
  CORPUS ${CMAKE_CURRENT_BINARY_DIR}/corpus/imageurl)
