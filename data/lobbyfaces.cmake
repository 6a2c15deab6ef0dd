# The chat faces of the lobby and of the game tables, Share/image/Face/<n>.gif
# (face number n + 28209), drawn at build time into the program folder.
find_path(_lobbyfaces_gif_include gif_lib.h REQUIRED)
find_library(_lobbyfaces_gif_library gif REQUIRED)
add_executable(MakeLobbyFaces ${CMAKE_CURRENT_LIST_DIR}/tools/MakeLobbyFaces.cpp)
target_include_directories(MakeLobbyFaces PRIVATE ${_lobbyfaces_gif_include})
target_link_libraries(MakeLobbyFaces PRIVATE Qt6::Gui ${_lobbyfaces_gif_library})
set_target_properties(MakeLobbyFaces PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_lobbyfaces_files "")
foreach(_n RANGE 0 39)
  list(APPEND _lobbyfaces_files ${CMAKE_BINARY_DIR}/bin/Share/image/Face/${_n}.gif)
endforeach()
add_custom_command(OUTPUT ${_lobbyfaces_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeLobbyFaces> ${CMAKE_BINARY_DIR}/bin
  DEPENDS MakeLobbyFaces
  COMMENT "Drawing the chat faces of the lobby and the tables"
  VERBATIM)
add_custom_target(lobbyface_files ALL DEPENDS ${_lobbyfaces_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files lobbyface_files)
endif()
