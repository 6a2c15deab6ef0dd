// CVideoShowFrame: what every video window does with a video message (1076)
// and its paint. The message names the sender (wParam 0: the device manager
// in lParam and its local picture; non-zero: an endpoint and its newest
// decoded picture); the picture is copied at once, while the sender's buffer
// is still stable, the window's video area is invalidated and a hidden window
// is shown. The paint stretches the copy colour on colour into the area.
//
// UI thread. A member of the window that shows the frames.
#pragma once

#include "libs/uicontrols/IMMemDC.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

class CVideoShowFrame {
 public:
  // The handling of WM_AVIO_VIDEO for `wnd`, whose frames go into `video`:
  // 1 when a picture was taken, 0 without a sender or a picture.
  LRESULT OnVideoMessage(CWnd* wnd, const CRect& video, WPARAM wParam, LPARAM lParam);
  // Draws the newest picture into `video`; false when none was taken yet.
  bool Draw(CDC* pDC, const CRect& video) const;
  bool HasFrame() const { return !m_frame.Empty(); }

 private:
  CVideoFrame m_frame;
};
