# The game lobby bridge and the invitation check of the main window. The
# reader of the lobby's reports is a small library of its own, so that its
# fuzz target needs nothing else.
add_library(lobbyreaders STATIC ${CMAKE_CURRENT_LIST_DIR}/GameLobbyMessage.cpp)
target_link_libraries(lobbyreaders PUBLIC msgreaders plat_xml)
target_link_libraries(mainwnd PUBLIC lobbyreaders)
target_sources(mainwnd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GameCtrl.cpp)
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainRoomLobby.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InviteVertifyDlg.cpp)

talvo_test(gamelobby_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GameLobbyTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 120)
if(TARGET gamelobby_tests)
  add_dependencies(gamelobby_tests talvo_runtime_files plat_ui_peer)
endif()

talvo_test(invitegate_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/InviteGateTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 180)
if(TARGET invitegate_tests)
  add_dependencies(invitegate_tests talvo_runtime_files imclient)
endif()
