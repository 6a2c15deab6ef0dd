/*
 * Turns a child window into a divider the user can drag. A press creates the feedback window over
 * the bar and captures the mouse, moves during the drag re-centre it on the clamped mouse
 * position, and release destroys it and sends the parent the drop point. The feedback window's
 * handle is the only record of a drag, so Dragging() holds exactly while that window exists. The
 * bar itself is not moved here. InitSplitBar has to come before the first drag, since both bounds
 * start at 0.
 */
#include "libs/uicontrols/ControlMessage.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"

namespace {
constexpr int kCursorMoveH = 0;
constexpr int kCursorMoveV = 1;
constexpr int kCursorNotAllowed = 2;
}  // namespace

void CAFCSplitWnd::OnPaint() {
  CPaintDC dc(this);
  CRect box;
  dc.GetClipBox(&box);
  if (box.IsRectEmpty()) GetClientRect(&box);
  dc.FillSolidRect(&box, RGB(125, 125, 125));
}

CControlMessage::CControlMessage() = default;

CControlMessage::~CControlMessage() {
  if (m_SplitWnd.m_hWnd) m_SplitWnd.DestroyWindow();
}

BOOL CControlMessage::InitSplitBar(int nMin, int nMax, bool bVertical) {
  m_SplitWnd.m_nMin = nMin;
  m_SplitWnd.m_nMax = nMax;
  m_bVertical = bVertical;
  return TRUE;
}

HCURSOR CControlMessage::Cursor(int index) const { return CIMImageLink::m_SplitResource.m_hCursor[index]; }

void CControlMessage::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(192, 192, 192));
  dc.Draw3dRect(&client, RGB(255, 255, 255), RGB(0, 0, 0));
}

BOOL CControlMessage::OnSetCursor(CWnd*, UINT, UINT) {
  int which = m_bVertical ? kCursorMoveV : kCursorMoveH;
  if (!IsWindowEnabled()) which = kCursorNotAllowed;
  ::SetCursor(Cursor(which));
  return TRUE;
}

CPoint CControlMessage::ToParent(CPoint point) const {
  ClientToScreen(&point);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&point);
  return point;
}

// With bounds 50 and 200, 30 becomes 50 and sets `clamped`, while 120 passes unchanged. With
// bounds 50 and 20, 30 is raised to 50 and then cut to 20.
int CControlMessage::Clamp(int value, bool* clamped) const {
  int v = value;
  if (v < m_SplitWnd.m_nMin) v = m_SplitWnd.m_nMin;
  if (v > m_SplitWnd.m_nMax) v = m_SplitWnd.m_nMax;
  if (clamped) *clamped = v != value;
  return v;
}

void CControlMessage::OnLButtonDown(UINT nFlags, CPoint point) {
  CWnd::OnLButtonDown(nFlags, point);
  CWnd* parent = GetParent();
  if (Dragging() || !parent) return;
  CRect r;
  GetClientRect(&r);
  // At least 3 pixels each way, so that the feedback of a very thin bar can still be seen.
  if (r.Width() < 3) r.right = r.left + 3;
  if (r.Height() < 3) r.bottom = r.top + 3;
  ClientToScreen(&r);
  parent->ScreenToClient(&r);
  // The feedback window is Widgetry's own.
  const HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(plat::ui::ModuleHandle("Widgetry"));
  const BOOL made = m_SplitWnd.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, parent, CAFCSplitWnd::kFeedbackId);
  // Restored before the result is tested, so that a failed creation cannot leave the module's
  // handle switched.
  AfxSetResourceHandle(previous);
  if (!made) return;
  // A null insert-after handle means the top, so this only raises the feedback above its siblings.
  m_SplitWnd.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Focus is taken so that losing it can cancel the drag; capture keeps the moves coming when the
  // mouse leaves the bar.
  SetFocus();
  SetCapture();
}

void CControlMessage::OnMouseMove(UINT nFlags, CPoint point) {
  CWnd::OnMouseMove(nFlags, point);
  if (!Dragging()) return;
  const CPoint at = ToParent(point);
  bool clamped = false;
  const int c = Clamp(m_bVertical ? at.y : at.x, &clamped);
  CRect r;
  m_SplitWnd.GetWindowRect(&r);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  if (m_bVertical) {
    // Shifts by the distance from the middle: top 100, height 6 and c 150 give 150 - 103 = 47, so
    // the middle lands on 150.
    r.OffsetRect(0, c - (r.top + r.Height() / 2));
  } else {
    r.OffsetRect(c - (r.left + r.Width() / 2), 0);
  }
  ::SetCursor(Cursor(clamped ? kCursorNotAllowed : (m_bVertical ? kCursorMoveV : kCursorMoveH)));
  m_SplitWnd.MoveWindow(&r);
  m_SplitWnd.Invalidate();
}

CRect CControlMessage::EndDrag() {
  CRect r;
  m_SplitWnd.GetWindowRect(&r);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  // Destroyed first, so Dragging() is already false if a call below brings in another message.
  m_SplitWnd.DestroyWindow();
  ShowWindow(SW_SHOW);
  if (CWnd::GetCapture() == this) ::ReleaseCapture();
  return r;
}

void CControlMessage::OnLButtonUp(UINT nFlags, CPoint point) {
  CWnd::OnLButtonUp(nFlags, point);
  if (!Dragging()) return;
  const CRect feedback = EndDrag();
  CRect own;
  GetWindowRect(&own);
  CWnd* parent = GetParent();
  if (!parent) return;
  parent->ScreenToClient(&own);
  if (feedback == own) return;  // not moved
  CPoint at = ToParent(point);
  if (m_bVertical) {
    at.y = Clamp(at.y, nullptr);
  } else {
    at.x = Clamp(at.x, nullptr);
  }
  // Each coordinate is cut to 16 bits: -5 travels as 65531, so the parent has to read the words as
  // signed.
  parent->SendMessage(WM_SPLITBAR_MOVED, static_cast<WPARAM>(GetDlgCtrlID()),
                      MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
}

void CControlMessage::OnKillFocus(CWnd* pNewWnd) {
  CWnd::OnKillFocus(pNewWnd);
  // Focus lost mid-drag cancels it without telling the parent.
  if (Dragging()) EndDrag();
}
