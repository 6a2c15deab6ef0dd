// CControlMessage: a splitter bar the user drags within bounds; while it is
// dragged a grey feedback window (CAFCSplitWnd, a child of the bar's parent
// with id 10) follows the mouse, and on release the parent gets message 1034
// with the bar's id and the drop point. UI thread only; the parent dialog
// owns the bar, the bar owns its feedback window.
#pragma once

#include "platform/ui/Wnd.h"

// The parent's notice that a drag ended: wParam the bar's control id, lParam
// the drop point in the parent's client area (x low word, y high word), the
// moving coordinate clamped to the bar's bounds.
#define WM_SPLITBAR_MOVED (WM_USER + 10)

class CAFCSplitWnd : public CWnd {
 public:
  static constexpr UINT kFeedbackId = 10;
  int m_nMin = 0;
  int m_nMax = 0;

 protected:
  void OnPaint() override;
};

class CControlMessage : public CWnd {
 public:
  CControlMessage();
  ~CControlMessage() override;

  // The bounds of the moving coordinate in the parent's client area; a
  // vertical bar moves up and down. True.
  BOOL InitSplitBar(int nMin, int nMax, bool bVertical);
  bool Dragging() const { return m_SplitWnd.m_hWnd != nullptr; }

 protected:
  void OnPaint() override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnSize(UINT nType, int cx, int cy) override { CWnd::OnSize(nType, cx, cy); }

  bool m_bVertical = true;
  CAFCSplitWnd m_SplitWnd;

 private:
  // The bar's point in the parent's client area.
  CPoint ToParent(CPoint point) const;
  // The moving coordinate within the bounds (the maximum wins a conflict);
  // `clamped` tells whether it had to move.
  int Clamp(int value, bool* clamped) const;
  // Ends the drag: the feedback window goes, the bar shows, the mouse is
  // free. The feedback window's last rectangle in the parent's client area.
  CRect EndDrag();
  HCURSOR Cursor(int index) const;
};
