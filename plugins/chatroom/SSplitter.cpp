/*
 * Arranges two panes above each other from a single number, the bottom pane's height, and lets the
 * mouse change it. CreateSplitter moves the panes into the control and SetupTopBottom reads the
 * stored height; from then on LayoutAt derives all rectangles from one y position, be it from a
 * resize or a finished drag. During a drag only the tracker moves, switched on and off by
 * InvertTracker, whose calls must stay paired. OnDestroy writes the height back.
 */
#include "plugins/chatroom/SSplitter.h"

#include <QPalette>
#include <QWidget>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WinApp.h"

CSSplitter::CSSplitter() = default;

CSSplitter::~CSSplitter() {
  // The window goes while this object is whole, so the height is stored.
  if (m_hWnd) DestroyWindow();
  // The tracker is a child of the parent's widget and does not go with the splitter's window. The
  // QPointer is null if it was deleted earlier, and deleting null does nothing.
  delete m_tracker.data();
}

CString CSSplitter::ProfileSection() {
  CString section;
  section.Format("%s%d", kProfileSection, static_cast<int>(kControlId));
  return section;
}

BOOL CSSplitter::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID) {
  // Without it a static lets the mouse through.
  return CStatic::Create(lpszClassName, lpszWindowName, dwStyle | SS_NOTIFY, rect, pParentWnd, nID);
}

BOOL CSSplitter::CreateSplitter(const RECT& rect, CWnd* parent, CWnd* topPane, CWnd* bottomPane) {
  m_nCtrlId = kControlId;
  if (!Create("STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_RIGHT, rect, parent, m_nCtrlId)) {
    return FALSE;
  }
  // The panes live inside the splitter; whoever made them keeps them.
  for (CWnd* pane : {topPane, bottomPane}) {
    QWidget* w = pane ? pane->GetWidget() : nullptr;
    if (!w) continue;
    // Read before setParent, because Qt hides a widget when its parent changes. isVisibleTo gives
    // the pane's own state even while the parent is not on screen yet.
    const bool visible = w->isVisibleTo(w->parentWidget());
    w->setParent(GetWidget());
    if (visible) w->show();
  }
  m_pTopPane = topPane;
  m_pBottomPane = bottomPane;
  m_nMinLeft = 80;
  m_nMinTop = kMinTop;
  m_nMinRight = 40;
  m_nMinBottom = kMinBottom;
  SetupTopBottom();
  return TRUE;
}

void CSSplitter::SetupTopBottom() {
  m_bHorzOn = 1;
  m_bVertOn = 0;
  m_nMinTop = kMinTop;
  m_nMinBottom = kMinBottom;
  CWinApp* app = AfxGetApp();
  m_nBottomHeight = app ? static_cast<int>(app->GetProfileInt(ProfileSection(), kProfileEntry, kDefaultBottomHeight))
                        : kDefaultBottomHeight;
  CRect client;
  GetClientRect(&client);
  LayoutAt(client.bottom - 1 - m_nBottomHeight);
}

// The bottom limit is applied last and wins when both minimums do not fit: with a client height of
// 100, y = 50 is raised to 80 and then lowered to 60.
int CSSplitter::ClampY(int y) const {
  CRect client;
  GetClientRect(&client);
  if (y < client.top + m_nMinTop) y = client.top + m_nMinTop;
  if (y > client.bottom - m_nMinBottom) y = client.bottom - m_nMinBottom;
  return y;
}

// The bottom pane starts one pixel below y, hence the "- 1" in the callers. With a client height
// of 300 and a bottom height of 80, y is 219: the bottom pane covers 220 to 300, the top pane ends
// at 217 and three pixels stay free. The rectangle that takes the mouse is wider, 216 to 222.
void CSSplitter::LayoutAt(int y) {
  CRect client;
  GetClientRect(&client);
  m_rcHorzBar.SetRect(0, y - m_nBarWidth, client.right, y + m_nBarWidth);
  m_rcBottomPane.SetRect(client.left, y + 1, client.right, client.bottom);
  m_rcTopPane.SetRect(client.left, client.top, client.right, m_rcBottomPane.top - m_nBarWidth);
  if (m_pBottomPane && m_pBottomPane->GetSafeHwnd()) m_pBottomPane->MoveWindow(&m_rcBottomPane, TRUE);
  if (m_pTopPane && m_pTopPane->GetSafeHwnd()) m_pTopPane->MoveWindow(&m_rcTopPane, TRUE);
}

void CSSplitter::OnSize(UINT nType, int cx, int cy) {
  CStatic::OnSize(nType, cx, cy);
  // Sizes that arrive before SetupTopBottom has run are ignored. Later ones leave m_nBottomHeight
  // alone, so a pane squeezed by a small window regains its height when the window grows.
  if (!m_bHorzOn) return;
  // The bottom pane keeps its height; the top pane takes what is left.
  LayoutAt(ClampY(cy - 1 - m_nBottomHeight));
}

CRect CSSplitter::GetTrackerRect() const {
  if (!m_tracker || !m_tracker->isVisible()) return CRect();
  const QRect g = m_tracker->geometry();
  // Built from width and height because QRect::right() is one less than the exclusive right edge
  // of a CRect.
  return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

void CSSplitter::InvertTracker() {
  CWnd* parent = GetParent();
  if (!parent || !parent->GetWidget()) return;
  if (m_tracker && m_tracker->isVisible()) {
    m_tracker->hide();
    return;
  }
  if (!m_tracker) {
    m_tracker = new QWidget(parent->GetWidget());
    m_tracker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tracker->setAutoFillBackground(true);
    QPalette pal = m_tracker->palette();
    // A COLORREF holds red in its lowest byte, the reverse of Qt's packed colour, so the parts are
    // passed singly.
    pal.setColor(QPalette::Window, QColor(GetRValue(kBarColor), GetGValue(kBarColor), GetBValue(kBarColor)));
    m_tracker->setPalette(pal);
  }
  // The tracking rectangle is the splitter's window as seen by the parent,
  // moved along with the drag; the bar sits at the dragged position in it.
  CRect track(m_rcTrackHorz);
  parent->ScreenToClient(&track);
  // Pressed at y 219 and dragged to 199 with the window's top at 100, the rectangle's top is 80
  // and the bar lands at 80 + 219 - 1 = 298.
  m_tracker->setGeometry(track.left, track.top + m_nDragStartY - 1, track.Width(), m_nBarWidth);
  m_tracker->raise();
  m_tracker->show();
}

void CSSplitter::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_bHorzOn || !m_rcHorzBar.PtInRect(point)) {
    CStatic::OnLButtonDown(nFlags, point);
    return;
  }
  GetWindowRect(&m_rcTrackHorz);
  m_nDragStartY = m_nDragY = point.y;
  m_bDraggingHorz = 1;
  InvertTracker();
  SetCapture();
  CWnd* focus = CWnd::GetFocus();
  m_hFocusBeforeDrag = focus ? focus->GetSafeHwnd() : nullptr;
  SetFocus();
  ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
}

void CSSplitter::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_bHorzOn && (m_bDraggingHorz || m_rcHorzBar.PtInRect(point))) ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
  if (!m_bDraggingHorz) {
    CStatic::OnMouseMove(nFlags, point);
    return;
  }
  InvertTracker();
  const int y = ClampY(point.y);
  // Moved by the clamped step, so the tracker stops where the panes would.
  m_rcTrackHorz.OffsetRect(0, y - m_nDragY);
  m_nDragY = y;
  InvertTracker();
}

void CSSplitter::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_bDraggingHorz) {
    CStatic::OnLButtonUp(nFlags, point);
    return;
  }
  const int y = ClampY(point.y);
  InvertTracker();
  LayoutAt(y);
  // OnSize lays out from this value; without it the next resize would undo the drag.
  m_nBottomHeight = m_rcBottomPane.Height();
  m_bDraggingHorz = 0;
  ::ReleaseCapture();
}

// No layout is needed: the panes and m_nBottomHeight are unchanged until the button is released.
void CSSplitter::CancelDrag() {
  InvertTracker();
  m_bDraggingHorz = 0;
  ::ReleaseCapture();
  if (CWnd* focus = CWnd::FromHandle(m_hFocusBeforeDrag)) focus->SetFocus();
  m_hFocusBeforeDrag = nullptr;
}

BOOL CSSplitter::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && m_bDraggingHorz) {
    CancelDrag();
    return TRUE;
  }
  return CStatic::PreTranslateMessage(pMsg);
}

void CSSplitter::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kBarColor);
}

void CSSplitter::OnDestroy() {
  // An empty rectangle means no usable layout, and the stored height is then left as it is.
  if (!m_rcBottomPane.IsRectEmpty()) {
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(ProfileSection(), kProfileEntry, m_rcBottomPane.Height());
  }
  if (m_bDraggingHorz) {
    m_bDraggingHorz = 0;
    ::ReleaseCapture();
  }
  delete m_tracker.data();
  CStatic::OnDestroy();
}
