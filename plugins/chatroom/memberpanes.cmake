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
  talvo_path_definitions(sallivo_memberpanes_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  foreach(_data default_skin textchatdata_files memberlistdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_memberpanes_tests ${_data})
    endif()
  endforeach()
endif()

# The panes' commands through a real room connection and the room server double.
talvo_test(sallivo_memberpanes_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MemberPanesEndToEndTest.cpp
  LIBS sallivo_core pluginhost_support roomclient_core roomserver_double
  TIMEOUT 300
  RESOURCE_LOCK udp_port_63000)
if(TARGET sallivo_memberpanes_e2e_tests)
  add_dependencies(sallivo_memberpanes_e2e_tests Sallivo)
  talvo_path_definitions(sallivo_memberpanes_e2e_tests PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files memberlistdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_memberpanes_e2e_tests ${_data})
    endif()
  endforeach()
endif()
