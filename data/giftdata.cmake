# One picture per gift, cut from the gift strips, and the gift stage's
# backdrop, drawn at build time into the program folder.
find_path(_giftdata_gif_include gif_lib.h REQUIRED)
find_library(_giftdata_gif_library gif REQUIRED)
add_executable(MakeGiftPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeGiftPictures.cpp)
target_include_directories(MakeGiftPictures PRIVATE ${_giftdata_gif_include})
target_link_libraries(MakeGiftPictures PRIVATE Qt6::Gui ${_giftdata_gif_library})
set_target_properties(MakeGiftPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_giftdata_out ${CMAKE_BINARY_DIR}/bin)
set(_giftdata_strips ${_giftdata_out}/face/gift/giftfirst.bmp ${_giftdata_out}/face/gift/giftSecond.bmp
  ${_giftdata_out}/face/gift/giftthird.bmp)
set(_giftdata_files ${_giftdata_out}/face/Stage.bmp)
foreach(_n RANGE 1 30)
  string(LENGTH "${_n}" _len)
  if(_len EQUAL 1)
    set(_n "00${_n}")
  else()
    set(_n "0${_n}")
  endif()
  list(APPEND _giftdata_files ${_giftdata_out}/face/gift/Gift${_n}.gif)
endforeach()
add_custom_command(OUTPUT ${_giftdata_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeGiftPictures> ${_giftdata_out}
  DEPENDS MakeGiftPictures ${_giftdata_strips}
  COMMENT "Cutting the gift pictures and drawing the gift stage"
  VERBATIM)
add_custom_target(giftdata_files ALL DEPENDS ${_giftdata_files})
if(TARGET coredata_files)
  add_dependencies(giftdata_files coredata_files)
endif()
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files giftdata_files)
endif()
