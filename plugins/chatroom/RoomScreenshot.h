// The room's screen capture: the chat controls' desktop photograph and
// full-screen selection window, with the selection held to the room's size
// limit so the picture fits the room's logs. UI thread.
#pragma once

#include "client/chatui/controls/ScreenGrab.h"

namespace IMPTPChat {

// The selection limits: ten-person rooms, other rooms, and the height.
constexpr int ROOMSHOT_MAX_WIDTH_TEN = 654;
constexpr int ROOMSHOT_MAX_WIDTH = 440;
constexpr int ROOMSHOT_MAX_HEIGHT = 700;

// Photographs the desktop into `grab` and runs the selection window over it
// (modal). A confirmed selection lands in grab.m_rcSelect, and `notify`
// hears WM_IM_SCREENSHOT_DONE before the window closes.
void CaptureRoomScreen(CScreenGrab& grab, CWnd* notify, int maxWidth);

}  // namespace IMPTPChat
