# The room's media dialog with its history files and favourites, the
# invitation pickers, the personal settings with the password prompt, and the
# room's two tool bars.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MediaHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaFavDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SendMedia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InviteDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PersonManaDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomDialogOpeners.cpp)
target_link_libraries(sallivo_core PUBLIC invitetree plat_media)

talvo_test(sallivo_roomextras_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MediaDialogTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/RoomInviteTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/RoomToolBarTest.cpp
  LIBS sallivo_core pluginhost_support corerecords plat_media Qt6::Test
  TIMEOUT 180)
if(TARGET sallivo_roomextras_tests)
  talvo_path_definitions(sallivo_roomextras_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts/roomextras")
endif()
