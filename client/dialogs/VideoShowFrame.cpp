/*
 * Stores a private copy of each incoming picture and paints from that copy.
 */
#include "client/dialogs/VideoShowFrame.h"

#include "libs/avdevices/VideoMessageFrame.h"
#include "platform/ui/Dib.h"

LRESULT CVideoShowFrame::OnVideoMessage(CWnd* wnd, const CRect& video, WPARAM wParam, LPARAM lParam) {
  VideoMessageFrame frame;
  // Store runs only after a successful read; if either fails, the window is neither repainted nor
  // shown.
  if (!ReadVideoMessageFrame(wParam, lParam, frame) || !m_frame.Store(frame.pixels, frame.length, frame.format))
    return 0;
  wnd->InvalidateRect(&video, FALSE);
  if (!wnd->IsWindowVisible()) wnd->ShowWindow(SW_SHOW);
  return 1;
}

bool CVideoShowFrame::Draw(CDC* pDC, const CRect& video) const { return m_frame.Draw(pDC, video, COLORONCOLOR); }
