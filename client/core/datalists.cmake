# Data lists and script masks, gift names and the application's image lists,
# the update check, the URL scheme and the video codec registration.
find_package(pugixml REQUIRED)

add_library(coredata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DataLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppImageLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManifestFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlScheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoCodecReg.cpp
)
target_link_libraries(coredata PUBLIC coreconfig coresys impacket plat_ui plat_registry plat_sys
                      PRIVATE pugixml::pugixml ${CMAKE_DL_LIBS})

talvo_test(coredata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DataListsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/GiftListTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/AppImageListsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UpdateCheckTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UrlSchemeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/VideoCodecRegTest.cpp
  LIBS coredata)
add_dependencies(coredata_tests coredata_files)
talvo_path_definitions(coredata_tests PRIVATE SHIPPED_PROGRAM_FOLDER="${CMAKE_BINARY_DIR}/bin")
