// CIpVideoShow: a plain child window showing the newest video frame of an
// audio/video endpoint, or the local camera preview, stretched into its
// video area (its client area, inset by the border when one is set).
//
// The device library announces a frame with WM_AVIO_VIDEO (1076): sent from
// an endpoint's decoding thread (wParam the peer's uin, lParam the endpoint)
// while the decoder waits, or posted by the device manager for the preview
// (wParam 0, lParam the manager). The handler copies the frame at once, while
// the decoder's buffer is still stable, and the paint draws the copy.
//
// UI thread; the owner creates it, may set the border and the background
// before sizing it, and deletes it after its window is gone.
#pragma once

#include "client/dialogs/VideoShowFrame.h"
#include "libs/uicontrols/IMMemDC.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

class CIpVideoShow : public CWnd {
 public:
  CIpVideoShow();

  // A hidden child (WS_CHILD only), control id 0.
  BOOL Create(const RECT& rect, CWnd* pParent);

  const CRect& GetVideoRect() const { return m_rcVideo; }
  // Whether a frame has been copied since the window was made.
  bool HasFrame() const { return m_frame.HasFrame(); }

  // Set by the owner before the window is sized.
  DWORD m_bBorder = 0;
  CBitmap* m_pBackground = nullptr;  // not owned
  int m_nBorderWidth = 0;

 protected:
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;

 private:
  LRESULT OnVideoFrame(WPARAM wParam, LPARAM lParam);
  void CalcVideoRect();

  CRect m_rcClient;
  CRect m_rcVideo;
  CVideoShowFrame m_frame;
};
