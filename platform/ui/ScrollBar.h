// The scroll bar control ("ScrollBar"): a bar of its own inside a dialog, as
// opposed to the bars of a scrolling window. As on the desktop the bar does
// not move itself: each user action (an arrow, the channel, the thumb, Home
// and End) reaches the parent as WM_HSCROLL / WM_VSCROLL with the scroll code
// in the low word, the thumb's position in the high word (for SB_THUMBTRACK
// and SB_THUMBPOSITION) and the bar's handle in lParam, and the parent sets
// the new position with SetScrollPos. UI thread; a bar from a template
// belongs to the kit.
#pragma once

#include "platform/ui/DrawConst.h"
#include "platform/ui/Wnd.h"

class QScrollBar;

#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L

class CScrollBar : public CWnd {
 public:
  // Returns the previous position; the position is clamped to the range.
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
  int GetScrollPos() const;
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
  void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  QScrollBar* Bar() const;
};
