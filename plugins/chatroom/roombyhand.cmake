# The room window used with the kit's real input: a big room entered through
# the test host's room link on the room server double, with roomclient
# members beside, and a ten-person room's bar on a fake sound card. A large
# room holds UDP port 63000, so these tests take that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roombyhand_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomByHandTest.cpp
    ${CMAKE_SOURCE_DIR}/testing/pluginhost/HostRoomLink.cpp)
  target_link_libraries(sallivo_roombyhand_tests PRIVATE talvo_testmain sallivo_core pluginhost_support
    roomserver_double plat_ui plat_core plat_html plat_media Roomlink pluginhost roomcaches Widgetry Vernizo)
  add_dependencies(sallivo_roombyhand_tests Sallivo roomclient)
  talvo_path_definitions(sallivo_roombyhand_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
    SALLIVO_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files giftdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roombyhand_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roombyhand_tests)
  talvo_add_gtests(sallivo_roombyhand_tests
    CASE_TIMEOUT 300
    ENVIRONMENT QTWEBENGINE_DISABLE_SANDBOX=1
    RESOURCE_LOCK udp_port_63000)
endif()
