# The room's member panes: the member list, the manager list and the
# microphone queue with their list controls, the room window's side of them,
# and the invitation and kick-out requests.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ListCtrlEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserListFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManaListFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MicListFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemberPanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoomInvite.cpp)

talvo_test(sallivo_memberpanes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MemberPanesTest.cpp
  LIBS sallivo_core pluginhost_support Qt6::Test
  TIMEOUT 120)
if(TARGET sallivo_memberpanes_tests)
  target_compile_definitions(sallivo_memberpanes_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  foreach(_data default_skin textchatdata_files memberlistdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_memberpanes_tests ${_data})
    endif()
  endforeach()
endif()
