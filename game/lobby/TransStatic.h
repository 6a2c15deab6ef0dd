// CTransStatic: a static text drawn straight onto its parent's background,
// in a colour of its own. Lives on the UI thread; its dialog owns it.
#pragma once

#include "platform/ui/Controls.h"

class CTransStatic : public CStatic {
 public:
  CTransStatic();
  COLORREF m_crText = 0;

 protected:
  void OnPaint() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
