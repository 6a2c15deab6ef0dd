/*
 * Paints a title strip in layers: background picture, frame, optional icon, then the window text
 * in the skin's font and colour. A picture of its own is preferred, with the skin's as the
 * fallback. The icon belongs to this object once SetTitleIcon has taken it.
 */
#include "libs/uicontrols/WorldEdit.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"

CWorldEdit::~CWorldEdit() {
  if (m_hIcon) ::DestroyIcon(m_hIcon);
}

bool CWorldEdit::SetTitleIcon(HICON hIcon) {
  // Passing the same handle again must not destroy the icon about to be kept.
  if (m_hIcon && m_hIcon != hIcon) ::DestroyIcon(m_hIcon);
  m_hIcon = hIcon;
  if (m_hWnd) Invalidate(FALSE);
  return true;
}

void CWorldEdit::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CIMImage* picture = (m_pImage && !m_pImage->IsNull()) ? m_pImage : &CIMImageLink::m_TitleResource.m_BackPic;
  {
    CIMImageHelper held(picture);
    held.StretchBlt(&dc, client, SRCCOPY);
  }
  dc.Draw3dRect(&client, RGB(0, 0, 200), RGB(0, 0, 250));
  int x = client.left;
  if (client.Width() > 16 && m_hIcon) {
    dc.DrawIconEx(client.left + 5, client.top + (client.Height() - 16) / 2, m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
    // 5 pixels of margin plus the 16-pixel icon; text then starts at 26 instead of 5.
    x += 21;
  }
  CString text;
  GetWindowText(text);
  CFont* old = CIMImageLink::m_HFont.GetSafeHandle() ? dc.SelectObject(&CIMImageLink::m_HFont) : nullptr;
  dc.SetTextColor(CIMImageLink::m_TitleResource.m_crTextColor);
  dc.SetBkMode(TRANSPARENT);
  UINT format = DT_SINGLELINE | DT_VCENTER;
  // The alignment is one value within the type bits, so it is masked out and compared whole.
  const DWORD type = GetStyle() & SS_TYPEMASK;
  if (type == SS_CENTER) {
    format |= DT_CENTER;
  } else if (type == SS_RIGHT) {
    format |= DT_RIGHT;
  } else {
    format |= DT_LEFT;
  }
  CRect textRect(x + 5, client.top, client.right, client.bottom);
  dc.DrawText(text, &textRect, format);
  if (old) dc.SelectObject(old);
}
