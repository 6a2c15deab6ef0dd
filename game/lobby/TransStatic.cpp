/*
 * Paints the label by hand in the control's own font and answers the colour request with a hollow
 * brush, so no step here fills the area behind the words.
 */
#include "game/lobby/TransStatic.h"

#include "platform/ui/Dc.h"
#include "platform/ui/WinConst.h"

CTransStatic::CTransStatic() = default;

void CTransStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CString text;
  GetWindowText(text);
  // A control that was given no font answers null, and the drawing then keeps the device context's
  // default.
  CFont* font = CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)));
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  dc.DrawText(text, &client, DT_WORDBREAK | DT_VCENTER);
  if (old) dc.SelectObject(old);
}

LRESULT CTransStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    CStatic::WindowProc(message, wParam, lParam);
    if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) dc->SetBkMode(TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  return CStatic::WindowProc(message, wParam, lParam);
}
