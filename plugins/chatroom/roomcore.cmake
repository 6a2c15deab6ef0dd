# The room core's records: room settings and their file, member records and
# the current-member selection.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RoomSettingsRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatUserInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurrentUser.cpp)
target_link_libraries(sallivo_core PUBLIC Visagio)

talvo_test(sallivo_room_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RoomSettingsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MemberRecordTest.cpp
  LIBS sallivo_core pluginhost_support)
