# The 90 animated emoticons, the picker's strip of the same faces and the
# format bar's button strip, drawn at build time into the program folder.
find_path(_gif_include gif_lib.h REQUIRED)
find_library(_gif_library gif REQUIRED)
add_executable(MakeEmotionPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeEmotionPictures.cpp)
target_include_directories(MakeEmotionPictures PRIVATE ${_gif_include})
target_link_libraries(MakeEmotionPictures PRIVATE Qt6::Gui ${_gif_library})
set_target_properties(MakeEmotionPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_emotiondata_out ${CMAKE_BINARY_DIR}/bin)
set(_emotiondata_files ${_emotiondata_out}/res/talvo/bitmap577.bmp ${_emotiondata_out}/face/emotions.bmp)
# The history menu's icons.
foreach(_id 106 107 108)
  list(APPEND _emotiondata_files ${_emotiondata_out}/res/talvo/bitmap${_id}.bmp)
endforeach()
foreach(_n RANGE 1 90)
  string(LENGTH "${_n}" _len)
  if(_len EQUAL 1)
    set(_n "00${_n}")
  elseif(_len EQUAL 2)
    set(_n "0${_n}")
  endif()
  list(APPEND _emotiondata_files ${_emotiondata_out}/face/Emotion/Emotion${_n}.gif)
endforeach()
add_custom_command(OUTPUT ${_emotiondata_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeEmotionPictures> ${_emotiondata_out}
  DEPENDS MakeEmotionPictures
  COMMENT "Drawing the animated emoticons, their strip and the format bar strip"
  VERBATIM)
add_custom_target(emotiondata_files ALL DEPENDS ${_emotiondata_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files emotiondata_files)
endif()
