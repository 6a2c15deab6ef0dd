# Model records, their record streams and the per-user record database.
add_library(corerecords STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DBSerialize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqUser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqContact.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqOption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqMsg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserDB.cpp
)
target_link_libraries(corerecords PUBLIC plat_core plat_sys db)

talvo_test(corerecords_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RecordsTestStreams.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/RecordsTestRecords.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/StorageTestUserDB.cpp
  LIBS corerecords)
