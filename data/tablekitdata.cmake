# The table library's own pictures: the picture dialog's frame and buttons,
# the present animation, the default table skin and its variant with a panel
# for every seat, drawn at build time into
# the program folder's "Share" tree (the game side reads them relative to its working folder).
add_executable(MakeTablekitPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeTablekitPictures.cpp)
target_link_libraries(MakeTablekitPictures PRIVATE Qt6::Gui)
set_target_properties(MakeTablekitPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_tablekit_out ${CMAKE_BINARY_DIR}/bin)
set(_tablekit_files "")
foreach(_n Center Top Bottom Left LeftTop LeftBottom Right RightTop RightBottom BtnClose BtnMin BtnOk BtnCancel)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Share/BmpDlg/${_n}.png)
endforeach()
foreach(_n Center Top Bottom Left LeftTop LeftBottom Right RightTop RightBottom BtnClose BtnZoonIn BtnZoonOut
        BtnCapturePhoto)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Share/AVDlg/${_n}.png)
endforeach()
foreach(_n GameSettingBackGround BtnClose BtnOk BtnCancel)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Share/GameSetting/${_n}.png)
endforeach()
foreach(_n title word num titlesub wordsub numsub)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Share/Present/${_n}.png)
endforeach()
foreach(_n skin.ini BackGround.bmp TitleLeft.bmp TitleCenter.bmp TitleRight.bmp BtnClose.bmp BtnMaximize.bmp
        BtnMaxRestore.bmp BtnMinimize.bmp BtnBank.bmp BtnSetting.bmp BtnHelp.bmp RequestExitGame.png
        BtnReqEixtClose.png BtnSendRequest.png BtnForeExit.png BtnErrorClicked.png GameOverBackGround.bmp
        GameOverBtnClose.bmp BtnVideo.bmp BtnAudio.bmp BtnPhoto.bmp BtnZoom.bmp PlayerInfo.bmp PlayerList.bmp ListHeader.bmp ChatOutput.bmp ChatOutClose.bmp
        PlayerListClose.bmp ChatSelChat.bmp ChatSelFont.bmp ChatSelColor.bmp ChatSelEmote.bmp ChatSend.bmp AvBk.bmp
        BtnhideAv.bmp)
  # The default skin and its variant that shows every seat in a panel.
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Skin1/${_n}
    ${_tablekit_out}/Share/image/BaseGame/Skin1Panels/${_n})
endforeach()
add_custom_command(OUTPUT ${_tablekit_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeTablekitPictures> ${_tablekit_out}
  DEPENDS MakeTablekitPictures
  COMMENT "Drawing the table library's pictures"
  VERBATIM)
add_custom_target(tablekit_files ALL DEPENDS ${_tablekit_files})
if(TARGET talvo_runtime_files)
  add_dependencies(talvo_runtime_files tablekit_files)
endif()

# The table's sounds: the call sound and the ten count-down sounds, written at
# build time into the program folder's "Share/sound".
add_executable(MakeTableSounds ${CMAKE_CURRENT_LIST_DIR}/tools/MakeTableSounds.cpp)
set_target_properties(MakeTableSounds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_tablesound_dir ${CMAKE_BINARY_DIR}/bin/Share/sound)
set(_tablesound_files ${_tablesound_dir}/call.wav)
foreach(_n RANGE 9)
  list(APPEND _tablesound_files ${_tablesound_dir}/time_${_n}.wav)
endforeach()
add_custom_command(OUTPUT ${_tablesound_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_tablesound_dir}
  COMMAND $<TARGET_FILE:MakeTableSounds> ${_tablesound_dir}
  DEPENDS MakeTableSounds
  COMMENT "Writing the table's sounds"
  VERBATIM)
add_custom_target(tablesound_files ALL DEPENDS ${_tablesound_files})
add_dependencies(tablekit_files tablesound_files)
