// Views: a window that draws its content in OnDraw on a device context
// prepared for it (CView), and one whose content is larger than the window
// and scrolls (CScrollView). The scroll view keeps a total size, a page and a
// line (SetScrollSizes, in pixels: the text mapping mode), shows a scroll bar
// for each direction the content does not fit, scrolls by the bars, by
// WM_HSCROLL / WM_VSCROLL codes, by the mouse wheel and by ScrollToPosition,
// and draws with the context's origin moved by the scroll position, so OnDraw
// works in content coordinates. UI thread; the creator owns the view.
#pragma once

#include <QSize>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

class QScrollBar;

class CView : public CWnd {
 public:
  // Called once the view is in place; the base repaints.
  virtual void OnInitialUpdate();

 protected:
  // Draws the content; the base draws nothing.
  virtual void OnDraw(CDC* pDC);
  // Readies the context before OnDraw; the base leaves it as it is.
  virtual void OnPrepareDC(CDC* pDC, void* pInfo = nullptr);
  void OnPaint() override;
};

class CScrollView : public CView {
 public:
  CScrollView();
  static const SIZE sizeDefault;  // a tenth (line) or the client size (page)

  // `nMapMode` is MM_TEXT (pixels), the one mapping the views use.
  void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                      const SIZE& sizeLine = sizeDefault);
  CSize GetTotalSize() const { return m_total; }
  CPoint GetScrollPosition() const;
  CPoint GetDeviceScrollPosition() const { return GetScrollPosition(); }
  // Scrolls so that content point `pt` is at the top left, as far as the
  // content allows.
  void ScrollToPosition(POINT pt);
  int GetScrollPos(int nBar) const;
  int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
  // Scrolls by wheel notches (WHEEL_DELTA = 120 each): three lines a notch,
  // at most a page. Returns whether it moved.
  BOOL DoMouseWheel(UINT fFlags, short zDelta, CPoint point);
  // The area inside the scroll bars shown (this hides CWnd's).
  void GetClientRect(LPRECT lpRect) const;

 protected:
  void OnPrepareDC(CDC* pDC, void* pInfo = nullptr) override;
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class ScrollViewWidget;
  QScrollBar* Bar(int nBar) const;
  void Layout();
  // Lays out again when the window changed size unseen (a hidden window gets
  // its resize only when shown).
  void EnsureLayout() const;
  QSize m_laidOut;
  void OnScroll(int nBar, UINT nSBCode, UINT nPos);
  CSize m_total;
  CSize m_page;
  CSize m_line;
  bool m_pageDefault = true;
  bool m_lineDefault = true;
};
