// A static control that draws its text (or an icon) with no background of its
// own, so a skinned dialog shows through it. UI thread only.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

class CTransparentStatic : public CStatic {
 public:
  static constexpr const char* kRuntimeClassName = "CTransparentStatic";

  CTransparentStatic();

  // Stored for the next paint; no repaint.
  void SetTextColor(COLORREF colour) { m_crText = colour; }
  // An icon drawn instead of the text, in this size; not owned. No repaint.
  void SetIcon(HICON icon, int width, int height);

 protected:
  void OnPaint() override;
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

 private:
  COLORREF m_crText = 0;
  HICON m_hIcon = nullptr;
  int m_nIconWidth = 0;
  int m_nIconHeight = 0;
};
