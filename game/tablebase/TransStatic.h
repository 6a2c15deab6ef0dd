// A static text drawn without a background, over whatever its dialog paints
// behind it, in its own text colour. UI thread; a member of its dialog.
#pragma once

#include "platform/ui/Controls.h"

class CTransStatic : public CStatic {
 public:
  CTransStatic() = default;
  void SetTextColor(COLORREF colour) {
    m_clrText = colour;
    if (m_hWnd) Invalidate(TRUE);
  }
  COLORREF m_clrText = RGB(0, 0, 0);

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};
