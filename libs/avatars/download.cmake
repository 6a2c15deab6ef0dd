# The avatar downloader: a worker thread fetching uploaded pictures over
# HTTP, FTP or from a file, with resume, and making face sets of them.
find_package(CURL REQUIRED)

target_sources(Visagio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CoreThreadHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownVisagio.cpp)
target_link_libraries(Visagio PRIVATE CURL::libcurl)

# End to end on loopback against the web host double, in this process and,
# for one test, as the program webhostd.
talvo_test(visagio_download_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DownVisagioTest.cpp
  LIBS Visagio webhost_double
  TIMEOUT 180)
if(TARGET visagio_download_tests)
  add_dependencies(visagio_download_tests webhostd)
endif()
