/*
 * Handles mouse, space bar, arrow keys and focus for a radio button whose check state lives in the
 * object itself. The input handlers change m_bPressed and m_nCheck, inherited from the base, and
 * repaint the indicator; a choice also clears the rest of the dialog group and reports BN_CLICKED
 * to the parent. OnSetFocus reads the same two values, so they have to be set before the focus
 * moves.
 */
#include "plugins/chatroom/MacRadioButton.h"

// A null window yields null, since dynamic_cast passes null through. The button types share one
// field of the style, so the whole field is compared instead of a single bit.
CMacRadioButton* CMacRadioButton::RadioOf(CWnd* pWnd) {
  auto* radio = dynamic_cast<CMacRadioButton*>(pWnd);
  if (!radio || radio->m_nKind != kRadio || (radio->GetStyle() & BS_TYPEMASK) != BS_OWNERDRAW) return nullptr;
  return radio;
}

bool CMacRadioButton::Inside(CPoint point) const {
  CRect client;
  GetClientRect(&client);
  return client.PtInRect(point);
}

void CMacRadioButton::SetPressed(int pressed) {
  if (m_bPressed == pressed) return;
  m_bPressed = pressed;
  RedrawButton();
}

void CMacRadioButton::NotifyClicked() {
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

// Follows the dialog's group ring from this button until it comes back here, so this button's own
// check is untouched. Other kinds of control are stepped over.
void CMacRadioButton::UncheckGroup() {
  CWnd* parent = GetParent();
  if (!parent) return;
  for (CWnd* w = parent->GetNextDlgGroupItem(this); w && w != this; w = parent->GetNextDlgGroupItem(w)) {
    if (CMacRadioButton* radio = RadioOf(w)) radio->SetCheck(0);
  }
}

void CMacRadioButton::OnLButtonDown(UINT, CPoint) {
  // Set ahead of SetFocus, because OnSetFocus would otherwise pass the focus on to the group's
  // checked button in the middle of the click.
  m_bPressed = 1;
  m_bTracking = true;
  SetFocus();
  SetCapture();
  RedrawButton();
}

void CMacRadioButton::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bTracking || GetCapture() != this) {
    CMacButton::OnMouseMove(nFlags, point);
    return;
  }
  SetPressed(Inside(point) ? 1 : 0);
}

void CMacRadioButton::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_bTracking) {
    CMacButton::OnLButtonUp(nFlags, point);
    return;
  }
  m_bTracking = false;
  ::ReleaseCapture();
  if (Inside(point)) {
    if (m_nCheck == 0) SetCheck(1);
    UncheckGroup();
    NotifyClicked();
  }
  SetPressed(0);
}

void CMacRadioButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar != VK_SPACE) {
    CMacButton::OnKeyDown(nChar, nRepCnt, nFlags);
    return;
  }
  SetPressed(1);
}

void CMacRadioButton::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar != VK_SPACE) {
    CMacButton::OnKeyUp(nChar, nRepCnt, nFlags);
    return;
  }
  SetCheck(1);
  NotifyClicked();
  UncheckGroup();
  SetPressed(0);
}

BOOL CMacRadioButton::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN || pMsg->hwnd != m_hWnd) return CMacButton::PreTranslateMessage(pMsg);
  const UINT key = static_cast<UINT>(pMsg->wParam);
  if (key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN) return CMacButton::PreTranslateMessage(pMsg);
  CWnd* parent = GetParent();
  if (!parent) return FALSE;
  UncheckGroup();
  CWnd* next = parent->GetNextDlgGroupItem(this, key == VK_LEFT || key == VK_UP);
  CMacRadioButton* radio = next != this ? RadioOf(next) : nullptr;
  if (radio) {
    // Checked before it gets the focus below, so its OnSetFocus returns at once.
    radio->SetCheck(1);
    radio->NotifyClicked();
    SetCheck(0);
  }
  // The dialog's own step through the group: the focus follows the check.
  if (next && next != this) next->SetFocus();
  return TRUE;
}

void CMacRadioButton::OnSetFocus(CWnd* pOldWnd) {
  CMacButton::OnSetFocus(pOldWnd);
  if (m_nCheck || m_bPressed) return;
  CWnd* parent = GetParent();
  if (!parent) return;
  for (CWnd* w = parent->GetNextDlgGroupItem(this); w && w != this; w = parent->GetNextDlgGroupItem(w)) {
    CMacRadioButton* radio = RadioOf(w);
    if (!radio) break;
    if (radio->GetCheck()) {
      radio->SetFocus();
      break;
    }
  }
}
