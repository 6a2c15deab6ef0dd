# Picture upload: multipart POST on a worker thread, the result sent to a
# window as an XML document.
find_package(CURL REQUIRED)

add_library(coreimageurl STATIC ${CMAKE_CURRENT_LIST_DIR}/ImageUrl.cpp)

add_library(coreupload STATIC ${CMAKE_CURRENT_LIST_DIR}/ImageUpload.cpp)
target_link_libraries(coreupload PUBLIC coreimageurl plat_ui plat_xml CURL::libcurl Threads::Threads)

talvo_test(coreupload_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ImageUploadTest.cpp
  LIBS coreupload webhost_double
  TIMEOUT 120)
