/*
 * Paints an icon or word-wrapped text straight over whatever is already beneath the control, and
 * has the parent redraw that area when the text changes.
 */
#include "client/chatui/controls/TransparentStatic.h"

#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"

CTransparentStatic::CTransparentStatic() { OnMessage(WM_SETTEXT, [this](WPARAM w, LPARAM l) { return OnSetText(w, l); }); }

void CTransparentStatic::SetIcon(HICON icon, int width, int height) {
  m_hIcon = icon;
  m_nIconWidth = width;
  m_nIconHeight = height;
}

void CTransparentStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (m_hIcon) {
    dc.DrawIconEx(client.left, client.top, m_hIcon, m_nIconWidth, m_nIconHeight, 0, nullptr, DI_NORMAL);
    return;
  }
  CFont* old = nullptr;
  if (CFont* font = GetFont()) old = dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  CString text;
  GetWindowText(text);
  dc.DrawText(text, &client, DT_WORDBREAK);
  // old stays null when the control has no font of its own; nothing was selected then, so there is
  // nothing to put back.
  if (old) dc.SelectObject(old);
}

LRESULT CTransparentStatic::OnSetText(WPARAM, LPARAM) {
  // Default stores the new text first, so the repaint forced below already finds it.
  const LRESULT result = Default();
  // The old text lives in the parent's pixels under us: have the parent
  // repaint that area now so nothing of it stays.
  if (CWnd* parent = GetParent()) {
    CRect area;
    GetWindowRect(&area);
    parent->ScreenToClient(&area);
    parent->InvalidateRect(&area, TRUE);
    parent->UpdateWindow();
  }
  return result;
}
