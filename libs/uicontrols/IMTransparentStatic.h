// CIMTransparentStatic: a static whose text (or, once set, icon) is drawn on
// whatever lies behind it, word-wrapped in a colour of its own. The message
// box text and the client's labels. UI thread only; the dialog that binds it
// owns it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RuntimeClass.h"

class CIMTransparentStatic : public CStatic, public CObject {
  DECLARE_DYNAMIC(CIMTransparentStatic)

 public:
  CIMTransparentStatic();
  ~CIMTransparentStatic() override;

  // Takes effect at the next paint.
  void SetTextColor(COLORREF colour) { m_crText = colour; }
  COLORREF GetTextColor() const { return m_crText; }
  // While an icon is set it is drawn at the top-left in that size instead of
  // the text; the icon stays the caller's.
  void SetProgramIcon(HICON hIcon, int cx, int cy);

 protected:
  void OnPaint() override;
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

  COLORREF m_crText = 0;
  CBrush m_brush;
  HICON m_hIcon = nullptr;
  int m_nIconWidth = 0;
  int m_nIconHeight = 0;
};
