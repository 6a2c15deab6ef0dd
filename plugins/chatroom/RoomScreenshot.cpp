/*
 * Runs one screen capture: clears the old selection, photographs the desktop, then shows the
 * selection window over that picture until it closes.
 */
#include "plugins/chatroom/RoomScreenshot.h"

namespace IMPTPChat {

void CaptureRoomScreen(CScreenGrab& grab, CWnd* notify, int maxWidth) {
  grab.m_rcSelect = RECT{0, 0, 0, 0};
  grab.CaptureScreen();
  CStationView view(nullptr);
  view.m_bLimit = true;
  view.m_nMaxWidth = maxWidth;
  view.m_nMaxHeight = ROOMSHOT_MAX_HEIGHT;
  view.m_pOwner = notify;
  view.m_pOutput = &grab.m_rcSelect;
  view.m_hScreen = grab.m_hScreen;
  view.DoModal();
}

}  // namespace IMPTPChat
