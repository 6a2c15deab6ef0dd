# The room logs' broadcast horn and badge and the VIP, rich-level and prize
# pictures, drawn at build time into the program folder.
find_path(_badges_gif_include gif_lib.h REQUIRED)
find_library(_badges_gif_library gif REQUIRED)
add_executable(MakeRoomBadges ${CMAKE_CURRENT_LIST_DIR}/tools/MakeRoomBadges.cpp)
target_include_directories(MakeRoomBadges PRIVATE ${_badges_gif_include})
target_link_libraries(MakeRoomBadges PRIVATE Qt6::Gui ${_badges_gif_library})
set_target_properties(MakeRoomBadges PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_badges_out ${CMAKE_BINARY_DIR}/bin)
set(_badges_files ${_badges_out}/face/Notify.gif ${_badges_out}/face/gloab_msg.bmp
  ${_badges_out}/face/vipgif/winprize.gif)
foreach(_n RANGE 0 9)
  list(APPEND _badges_files ${_badges_out}/face/vipgif/vip_${_n}.gif)
endforeach()
foreach(_n RANGE 1 4)
  list(APPEND _badges_files ${_badges_out}/face/vipgif/richer_${_n}.gif)
endforeach()
add_custom_command(OUTPUT ${_badges_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeRoomBadges> ${_badges_out}
  DEPENDS MakeRoomBadges
  COMMENT "Drawing the room logs' badges"
  VERBATIM)
add_custom_target(roombadges_files ALL DEPENDS ${_badges_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files roombadges_files)
endif()
