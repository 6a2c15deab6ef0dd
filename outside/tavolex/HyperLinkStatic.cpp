/*
 * A static label that behaves as a link, with its own colours for hover and visited. Mouse moves
 * and leaves switch the hover state and repaint; a press captures the mouse, and a release inside
 * the label marks it visited and may notify the parent. Painting takes its colour from those
 * states.
 */
#include "include/tavolex/HyperLinkStatic.h"

#include <QWidget>

#include "platform/ui/Dc.h"
#include "platform/ui/Input.h"

CHyperLinkStatic::CHyperLinkStatic() = default;

void CHyperLinkStatic::SetLinkColor(COLORREF colour) {
  m_link = colour;
  if (m_hWnd) Invalidate(TRUE);
}

void CHyperLinkStatic::SetHoverColor(COLORREF colour) {
  m_hoverColour = colour;
  if (m_hWnd) Invalidate(TRUE);
}

void CHyperLinkStatic::SetVisitedColor(COLORREF colour) {
  m_visitedColour = colour;
  if (m_hWnd) Invalidate(TRUE);
}

// A negative hover or visited colour means none is set. While the mouse is over the link the
// visited colour is ignored, even if no hover colour is set.
COLORREF CHyperLinkStatic::CurrentColor() const {
  if (m_hover && m_hoverColour >= 0) return static_cast<COLORREF>(m_hoverColour);
  if (!m_hover && m_visited && m_visitedColour >= 0) return static_cast<COLORREF>(m_visitedColour);
  return m_link;
}

int CHyperLinkStatic::OnCreate() {
  const int r = CStatic::OnCreate();
  TrackMouse();
  return r;
}

// Attaching to an existing window does not go through OnCreate, so tracking is switched on here
// too.
void CHyperLinkStatic::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  TrackMouse();
}

void CHyperLinkStatic::TrackMouse() {
  // Without tracking, Qt delivers moves only while a button is held, and hover would not start.
  if (QWidget* w = GetWidget()) w->setMouseTracking(true);
}

void CHyperLinkStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CFont* font = GetFont();
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(CurrentColor());
  CString text;
  GetWindowText(text);
  // The type is one value under the mask and is compared whole; SS_CENTERIMAGE is a separate bit.
  const DWORD type = GetStyle() & SS_TYPEMASK;
  UINT format = DT_SINGLELINE | DT_NOPREFIX;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  if (GetStyle() & SS_CENTERIMAGE) format |= DT_VCENTER;
  dc.DrawText(text, &client, format);
  if (old) dc.SelectObject(old);
}

void CHyperLinkStatic::OnMouseMove(UINT nFlags, CPoint point) {
  CStatic::OnMouseMove(nFlags, point);
  // A leave request serves once, so it is made on the first move of each visit; later moves
  // neither ask again nor repaint.
  if (m_hover) return;
  m_hover = true;
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = m_hWnd;
  ::TrackMouseEvent(&tme);
  Invalidate(TRUE);
}

void CHyperLinkStatic::OnMouseLeave() {
  CStatic::OnMouseLeave();
  if (!m_hover) return;
  m_hover = false;
  Invalidate(TRUE);
}

// The press is the link's own: left to the label it would reach the window
// behind, which may take the mouse (a frame that drags) and keep the release
// from the link.
void CHyperLinkStatic::OnLButtonDown(UINT, CPoint) {
  m_pressed = true;
  SetCapture();
}

void CHyperLinkStatic::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_pressed) {
    CStatic::OnLButtonUp(nFlags, point);
    return;
  }
  m_pressed = false;
  if (GetCapture() == this) ::ReleaseCapture();
  CRect client;
  GetClientRect(&client);
  // A press that was dragged off the link is no click.
  if (!client.PtInRect(point)) return;
  m_visited = true;
  Invalidate(TRUE);
  if (!m_fireChild) return;
  // The message is sent last, so nothing of this object is used after the parent's handler has
  // run.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_HALL_LINKCLICK, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

// Losing the capture cancels the press, so a later release is not taken for a click.
void CHyperLinkStatic::OnCaptureChanged(CWnd* pWnd) {
  m_pressed = false;
  CStatic::OnCaptureChanged(pWnd);
}

BOOL CHyperLinkStatic::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(m_cursor ? m_cursor : ::LoadCursor(nullptr, IDC_HAND));
  return TRUE;
}
