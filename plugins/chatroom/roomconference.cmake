# The room window's conference and microphone control.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RoomConference.cpp)

# Requests reach the room server double on loopback; a large room holds UDP
# port 63000 while it is open, so these tests take that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomconference_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomConferenceTest.cpp)
  target_link_libraries(sallivo_roomconference_tests PRIVATE talvo_testmain sallivo_core pluginhost_support
                        roomclient_core roomserver_double Qt6::Test)
  add_dependencies(sallivo_roomconference_tests Sallivo)
  talvo_path_definitions(sallivo_roomconference_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomconference_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomconference_tests)
  talvo_add_gtests(sallivo_roomconference_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()
