// CMyTracker: the selection rectangle of the screenshot window. It draws its
// line and handles in its own colour and, instead of drawing anything while
// the mouse drags, tells its view (WM_IM_TRACKCHANGED) so that the view
// repaints the whole screen picture with the new rectangle. UI thread; the
// view owns it.
#pragma once

#include "platform/ui/RectTracker.h"

class CStationView;

// The tracked rectangle changed; sent to the view, wParam and lParam 0.
constexpr UINT WM_IM_TRACKCHANGED = 0x414;

class CMyTracker : public CRectTracker {
 public:
  CMyTracker();
  ~CMyTracker() override;

  // Line and handles in m_rgbHandle, on the normalised rectangle.
  void Draw(CDC* pDC) const;

  void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd) override;
  void OnChangedRect(const CRect& rectOld) override;

  CStationView* m_pView = nullptr;
  COLORREF m_rgbHandle;
};
