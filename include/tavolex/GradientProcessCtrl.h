// A progress bar drawn as a horizontal gradient from its start colour to its
// end colour over the done part of its range, on its background colour.
//
// UI thread; a member of the window that holds it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/wintypes.h"

class CGradientProcessCtrl : public CStatic {
 public:
  CGradientProcessCtrl();

  // A range whose upper end is not above its lower end shows nothing done.
  void SetRange(int lower, int upper);
  // Kept within the range; repaints.
  int SetPos(int pos);
  int GetPos() const { return m_pos; }
  void SetColors(COLORREF start, COLORREF end, COLORREF background);
  // Width in pixels of the done part for a control `width` wide.
  int DoneWidth(int width) const;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

 private:
  int m_lower = 0, m_upper = 100, m_pos = 0;
  COLORREF m_start = RGB(40, 90, 200), m_end = RGB(120, 190, 255), m_background = RGB(255, 255, 255);
};
