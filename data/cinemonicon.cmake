# The media plug-in's group icon (its windows' icon), the faces of its effect
# check boxes and its menu picture, drawn at build time into the program
# folder.
add_executable(MakeCinemonIcon ${CMAKE_CURRENT_LIST_DIR}/tools/MakeCinemonIcon.cpp)
target_link_libraries(MakeCinemonIcon PRIVATE Qt6::Gui)
set_target_properties(MakeCinemonIcon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_cinemonicon_file ${CMAKE_BINARY_DIR}/bin/res/cinemon/icon7209.png)
set(_cinemonicon_more ${CMAKE_BINARY_DIR}/bin/res/cinemon/icon7110.png ${CMAKE_BINARY_DIR}/bin/res/cinemon/icon7115.png
    ${CMAKE_BINARY_DIR}/bin/res/cinemon/bitmap7080.bmp ${CMAKE_BINARY_DIR}/bin/res/cinemon/bitmap7056.bmp)
add_custom_command(OUTPUT ${_cinemonicon_file} ${_cinemonicon_more}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:MakeCinemonIcon> ${CMAKE_BINARY_DIR}/bin
  DEPENDS MakeCinemonIcon
  COMMENT "Drawing the media plug-in's icon"
  VERBATIM)
add_custom_target(cinemon_icon ALL DEPENDS ${_cinemonicon_file})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files cinemon_icon)
endif()
