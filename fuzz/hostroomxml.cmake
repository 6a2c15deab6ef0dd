# The chat-room plug-in's room documents from the host, with a room window
# of each type open (a large room holds UDP port 63000 while it is open).
talvo_fuzz(fuzz_host_room_xml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostRoomXmlFuzz.cpp
  LIBS sallivo_core pluginhost_support
  RUNS 800
  DRIVER_RUNS 3000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/hostroomxml)
add_dependencies(fuzz_host_room_xml Sallivo)
talvo_own_network(fuzz_host_room_xml)
talvo_path_definitions(fuzz_host_room_xml PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>")
foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files)
  if(TARGET ${_data})
    add_dependencies(fuzz_host_room_xml ${_data})
  endif()
endforeach()
set_tests_properties(fuzz_host_room_xml PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  RESOURCE_LOCK udp_port_63000)
