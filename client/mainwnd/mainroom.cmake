# The main window, part of the client's library (client/app), over the main
# window's own controls (mainwnd).
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomGames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomListener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomRooms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NavigationDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostEmotionSource.cpp)
target_link_libraries(talvoclient PUBLIC mainwnd HostAdd Roomlink coreupload)

talvo_test(mainroom_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomTest.cpp
  LIBS talvoclient imserver_double webhost_double
  TIMEOUT 120)
if(TARGET mainroom_tests)
  add_dependencies(mainroom_tests talvo_runtime_files)
endif()
