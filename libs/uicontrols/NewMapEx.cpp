/*
 * Keeps a one-line tip as a child window whose size follows its text. CreateTipWnd must come
 * first, since SetTipText measures with the window's own device context and then resizes it.
 * OnPaint draws the stored text in the same skin font that was used for measuring, so the two have
 * to change together.
 */
#include "libs/uicontrols/NewMapEx.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"

BOOL CNewMapEx::CreateTipWnd(CWnd* pParent, UINT nID) {
  m_size = CSize(0, 0);
  if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), pParent,
              nID)) {
    return FALSE;
  }
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // above its siblings
  return TRUE;
}

CSize CNewMapEx::SetTipText(LPCTSTR text, BOOL reposition) {
  m_strText = text ? text : "";
  if (m_strText.IsEmpty()) {
    m_size = CSize(0, 0);
    ShowWindow(SW_HIDE);
    return m_size;
  }
  {
    CClientDC dc(this);
    CFont* old = CIMImageLink::m_HFont.GetSafeHandle() ? dc.SelectObject(&CIMImageLink::m_HFont) : nullptr;
    const CSize extent = dc.GetTextExtent(m_strText);
    if (old) dc.SelectObject(old);
    // Three pixels on each side: a text of 60 x 12 gives 66 x 18, and OnPaint's inset of 2 leaves
    // 62 x 14 for it.
    m_size = CSize(extent.cx + 6, extent.cy + 6);
  }
  if (reposition && m_hWnd) {
    CRect r;
    GetWindowRect(&r);
    // MoveWindow takes parent coordinates for a child, but GetWindowRect gives screen ones.
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    MoveWindow(r.left, r.top, m_size.cx, m_size.cy);
    ShowWindow(SW_SHOW);
    Invalidate();
  }
  return m_size;
}

void CNewMapEx::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 225));
  dc.Draw3dRect(&client, RGB(0, 0, 0), RGB(0, 0, 0));
  CFont* old = CIMImageLink::m_HFont.GetSafeHandle() ? dc.SelectObject(&CIMImageLink::m_HFont) : nullptr;
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkMode(TRANSPARENT);
  CRect inner = client;
  inner.DeflateRect(2, 2);
  dc.DrawText(m_strText, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  if (old) dc.SelectObject(old);
}
