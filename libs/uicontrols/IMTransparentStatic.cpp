/*
 * Paints an icon or wrapped text straight onto the parent's picture, without erasing first.
 * Because old text would otherwise show through, a WM_SETTEXT handler makes the parent repaint the
 * area under the control.
 */
#include "libs/uicontrols/IMTransparentStatic.h"

#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"

IMPLEMENT_DYNAMIC(CIMTransparentStatic, CObject)

CIMTransparentStatic::CIMTransparentStatic() {
  m_brush.CreateSolidBrush(RGB(200, 200, 200));
  OnMessage(WM_SETTEXT, &CIMTransparentStatic::OnSetText);
}

CIMTransparentStatic::~CIMTransparentStatic() = default;

void CIMTransparentStatic::SetProgramIcon(HICON hIcon, int cx, int cy) {
  m_hIcon = hIcon;
  m_nIconWidth = cx;
  m_nIconHeight = cy;
  Invalidate();
}

void CIMTransparentStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (m_hIcon) {
    dc.DrawIconEx(client.left, client.top, m_hIcon, m_nIconWidth, m_nIconHeight, 0, nullptr, DI_NORMAL);
    // The icon replaces the text completely; CPaintDC has already validated the area.
    return;
  }
  CString text;
  GetWindowText(text);
  auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // Without a font set on the control, the DC's own font is used and nothing needs restoring.
  CFont* old = font ? dc.SelectObject(CFont::FromHandle(font)) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  dc.DrawText(text, &client, DT_WORDBREAK);
  if (old) dc.SelectObject(old);
}

LRESULT CIMTransparentStatic::OnSetText(WPARAM, LPARAM) {
  // The new text is stored first, so the repaint forced below already finds it.
  const LRESULT result = Default();
  // What lay behind the old text is painted again at once.
  if (CWnd* parent = GetParent()) {
    CRect r;
    GetWindowRect(&r);
    parent->ScreenToClient(&r);
    parent->InvalidateRect(&r, TRUE);
    parent->UpdateWindow();
  }
  return result;
}
