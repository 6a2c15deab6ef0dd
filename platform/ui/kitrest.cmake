# The rest of the window kit: clipboard, dropped files, pictures of animated
# GIFs and of the desktop, property sheets, the folder chooser, archives, tool
# bars, rectangle trackers and the extra controls.
target_sources(plat_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DropFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtraControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GifFrames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListCtrlExtras.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PropertySheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RectTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenGrab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WndWalk.cpp
)

talvo_test(plat_ui_kitrest_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ArchiveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ClipboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DibTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DialogWalkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DropFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ExtraControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/FolderDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GifFramesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ListCtrlExtrasTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PropertySheetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/RectTrackerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ScreenGrabTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ToolBarTest.cpp
  LIBS plat_ui)
