/*
 * Draws the control's text word-wrapped in its own font and colour, then puts the device context's
 * previous font back.
 */
#include "game/tablebase/TransStatic.h"

#include "platform/ui/Dc.h"

void CTransStatic::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  CString text;
  GetWindowText(text);
  CFont* font = GetFont();
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_clrText);
  dc.DrawText(text, &r, DT_LEFT | DT_WORDBREAK);
  if (old) dc.SelectObject(old);
}
