# The client's data lists, gift names and generated gift pictures, put into
# the program folder of the build.
set(_coredata_out ${CMAKE_BINARY_DIR}/bin)
set(_coredata_src ${CMAKE_CURRENT_LIST_DIR})

file(GLOB _coredata_lists ${_coredata_src}/Dat/*.qvx)
set(_coredata_copied "")
foreach(_file IN LISTS _coredata_lists)
  get_filename_component(_name ${_file} NAME)
  add_custom_command(OUTPUT ${_coredata_out}/Dat/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_file} ${_coredata_out}/Dat/${_name}
    DEPENDS ${_file} VERBATIM)
  list(APPEND _coredata_copied ${_coredata_out}/Dat/${_name})
endforeach()
add_custom_command(OUTPUT ${_coredata_out}/face/gift/gift.xml
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_coredata_src}/face/gift/gift.xml ${_coredata_out}/face/gift/gift.xml
  DEPENDS ${_coredata_src}/face/gift/gift.xml VERBATIM)
list(APPEND _coredata_copied ${_coredata_out}/face/gift/gift.xml)

add_executable(MakeDataPictures ${_coredata_src}/tools/MakeDataPictures.cpp)
set_target_properties(MakeDataPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_coredata_pictures
  ${_coredata_out}/face/gift/giftfirst.bmp
  ${_coredata_out}/face/gift/giftSecond.bmp
  ${_coredata_out}/face/gift/giftthird.bmp
  ${_coredata_out}/res/talvo/cursor738.cur
  ${_coredata_out}/res/talvo/cursor719.cur
  ${_coredata_out}/res/talvo/cursor708.cur
  ${_coredata_out}/res/talvo/bitmap112.bmp
  ${_coredata_out}/res/talvo/bitmap113.bmp
  ${_coredata_out}/res/talvo/bitmap114.bmp
  ${_coredata_out}/res/talvo/bitmap115.bmp
  ${_coredata_out}/res/talvo/bitmap116.bmp
  ${_coredata_out}/res/talvo/bitmap118.bmp
  ${_coredata_out}/res/talvo/bitmap119.bmp
  ${_coredata_out}/res/talvo/bitmap125.bmp
  ${_coredata_out}/res/talvo/bitmap120.bmp
  ${_coredata_out}/res/talvo/bitmap121.bmp
  ${_coredata_out}/res/talvo/bitmap122.bmp
  ${_coredata_out}/res/talvo/bitmap123.bmp
  ${_coredata_out}/res/talvo/bitmap124.bmp
  ${_coredata_out}/res/talvo/bitmap492.bmp
  ${_coredata_out}/res/talvo/icon184.ico
  ${_coredata_out}/res/talvo/icon193.ico)
add_custom_command(OUTPUT ${_coredata_pictures}
  COMMAND MakeDataPictures ${_coredata_out}
  DEPENDS MakeDataPictures VERBATIM)

add_custom_target(coredata_files ALL DEPENDS ${_coredata_copied} ${_coredata_pictures})
