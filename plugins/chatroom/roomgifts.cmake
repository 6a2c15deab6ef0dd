# The room window's gifts, prizes, broadcasts and balances: the gift panes of
# the room's type, the gift picture sizes, the banner and the room events.
target_sources(sallivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RoomGifts.cpp)

# Large rooms hold UDP port 63000 while they are open, so these tests take
# that port's lock.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  add_executable(sallivo_roomgifts_tests ${CMAKE_CURRENT_LIST_DIR}/tests/RoomGiftsTest.cpp)
  target_link_libraries(sallivo_roomgifts_tests PRIVATE talvo_testmain sallivo_core pluginhost_support)
  add_dependencies(sallivo_roomgifts_tests Sallivo)
  talvo_path_definitions(sallivo_roomgifts_tests PRIVATE
    SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
  foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files giftdata_files)
    if(TARGET ${_data})
      add_dependencies(sallivo_roomgifts_tests ${_data})
    endif()
  endforeach()
  talvo_own_network(sallivo_roomgifts_tests)
  talvo_add_gtests(sallivo_roomgifts_tests
    CASE_TIMEOUT 300
    RESOURCE_LOCK udp_port_63000)
endif()
