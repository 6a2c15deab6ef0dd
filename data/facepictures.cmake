# The stock faces (84 faces in three state rows: normal, offline, away) and
# the room pictures the contact and room lists load, face\small\*.bmp, drawn
# at build time into the program folder.
add_executable(MakeFacePictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeFacePictures.cpp)
target_link_libraries(MakeFacePictures PRIVATE Qt6::Gui)
set_target_properties(MakeFacePictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_face_out ${CMAKE_BINARY_DIR}/bin/face/small)
set(_face_files "")
foreach(_v RANGE 1 3)
  foreach(_f RANGE 1 84)
    list(APPEND _face_files ${_face_out}/${_f}-${_v}.bmp)
  endforeach()
endforeach()
foreach(_n RANGE 1 5)
  list(APPEND _face_files ${_face_out}/Room-${_n}.bmp)
endforeach()
foreach(_n RANGE 1 4)
  list(APPEND _face_files ${_face_out}/tenroom-${_n}.bmp)
endforeach()
add_custom_command(OUTPUT ${_face_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeFacePictures> ${CMAKE_BINARY_DIR}/bin
  DEPENDS MakeFacePictures
  COMMENT "Drawing the stock faces and the room pictures"
  VERBATIM)
add_custom_target(face_pictures ALL DEPENDS ${_face_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files face_pictures)
endif()
