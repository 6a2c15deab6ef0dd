# The table library's own pictures: the picture dialog's frame and buttons,
# the present animation and the default table skin, drawn at build time into
# the program folder's "Share" tree (the game side reads them relative to its working folder).
add_executable(MakeTablekitPictures ${CMAKE_CURRENT_LIST_DIR}/tools/MakeTablekitPictures.cpp)
target_link_libraries(MakeTablekitPictures PRIVATE Qt6::Gui)
set_target_properties(MakeTablekitPictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_tablekit_out ${CMAKE_BINARY_DIR}/bin)
set(_tablekit_files "")
foreach(_n Center Top Bottom Left LeftTop LeftBottom Right RightTop RightBottom BtnClose BtnMin BtnOk BtnCancel)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Share/BmpDlg/${_n}.png)
endforeach()
foreach(_n title word num titlesub wordsub numsub)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Share/Present/${_n}.png)
endforeach()
foreach(_n skin.ini BackGround.bmp TitleLeft.bmp TitleCenter.bmp TitleRight.bmp BtnClose.bmp BtnMaximize.bmp
        BtnMaxRestore.bmp BtnMinimize.bmp BtnBank.bmp BtnSetting.bmp BtnHelp.bmp RequestExitGame.png
        BtnReqEixtClose.png BtnSendRequest.png BtnForeExit.png BtnErrorClicked.png GameOverBackGround.bmp
        GameOverBtnClose.bmp PlayerInfo.bmp PlayerList.bmp ListHeader.bmp ChatOutput.bmp ChatOutClose.bmp
        PlayerListClose.bmp ChatSelChat.bmp ChatSelFont.bmp ChatSelColor.bmp ChatSelEmote.bmp ChatSend.bmp)
  list(APPEND _tablekit_files ${_tablekit_out}/Share/image/BaseGame/Skin1/${_n})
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
