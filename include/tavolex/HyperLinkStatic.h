// A text label that acts as a link: drawn in its link colour (its hover
// colour while the mouse is over it, its visited colour once clicked; both
// are the link colour until set) on what lies behind it, with its own cursor over it. With child notification on, a
// click sends WM_HALL_LINKCLICK (0x047B) with the control's id to its parent;
// with it off, a click does nothing beyond marking the link visited.
//
// UI thread; a member of the window that holds it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

// wParam: the link's control id; lParam 0.
constexpr UINT WM_HALL_LINKCLICK = 0x047B;

class CHyperLinkStatic : public CStatic {
 public:
  CHyperLinkStatic();

  void SetFireChild(int fire) { m_fireChild = fire != 0; }
  BOOL GetFireChild() const { return m_fireChild ? TRUE : FALSE; }
  void SetLinkColor(COLORREF colour);
  void SetHoverColor(COLORREF colour);
  void SetVisitedColor(COLORREF colour);
  // The cursor over the link; null keeps the hand.
  void SetLinkCursor(HCURSOR cursor) { m_cursor = cursor; }
  BOOL IsHover() const { return m_hover ? TRUE : FALSE; }
  BOOL IsVisited() const { return m_visited ? TRUE : FALSE; }
  // The colour the text has now.
  COLORREF CurrentColor() const;

 protected:
  int OnCreate() override;
  void PreSubclassWindow() override;
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnCaptureChanged(CWnd* pWnd) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

 private:
  void TrackMouse();

  bool m_fireChild = false;
  bool m_hover = false;
  bool m_visited = false;
  // A press on the link holds the mouse until its release.
  bool m_pressed = false;
  COLORREF m_link = RGB(0, 0, 255);
  // Negative: the link colour.
  long long m_hoverColour = -1;
  long long m_visitedColour = -1;
  HCURSOR m_cursor = nullptr;
};
