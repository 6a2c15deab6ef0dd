/*
 * Runs a two-pane splitter whose bar carries a button, and tells the parent window about short
 * drags and button presses with synchronous messages. A press, the moves after it and the release
 * work through m_firstPress, m_press and m_moveX, while the base class does the tracking itself.
 * Three flags, m_locked, m_moveAllowed and m_btnHit, decide whether mouse input and the button
 * have an effect; the button handler and the hall and room messages switch them. Column widths
 * take effect through RecalcLayout, which also puts the button back on the bar.
 */
#include "game/skinui/SplitterWndEx.h"

IMPLEMENT_DYNCREATE(CSplitterWndEx, CSplitterWnd)

namespace {

// Drags reported as short moves: up to 50 pixels right, 20 left.
constexpr int kMaxRight = 50;
constexpr int kMaxLeft = -20;
constexpr int kHallLeftWidth = 250;
constexpr BYTE kRoomKindFullWidth = 4;

constexpr COLORREF kFrame = 0xFFE3B3;
constexpr COLORREF kBar = 0xFEEABE;
constexpr COLORREF kCrossing = 0xFF0000;

void Frame(CDC* dc, const CRect& r, COLORREF c) { dc->Draw3dRect(&r, c, c); }

// A null lParam gives kind 0, which takes the same path as any room that is not full width.
BYTE RoomKind(LPARAM lParam) { return lParam ? *reinterpret_cast<const BYTE*>(lParam) : 0; }

}  // namespace

CSplitterWndEx::CSplitterWndEx() {
  m_cxSplitter = m_cySplitter = 10;
  m_cxSplitterGap = m_cySplitterGap = 10;
  // WM_COMMAND carries the control id in its low word, so 5000001 arrives as 19265 and must be
  // registered in that form. The call is qualified because this class's own OnCommand hides the
  // registering overload.
  CWnd::OnCommand(IDC_SPLITTER_BUTTON & 0xFFFF, std::function<void()>([this] { OnBnClickedBtnPos(); }));
  OnMessage(WM_SPLITTER_JOINROOMOK, &CSplitterWndEx::OnMessageJoinRoomOk);
  OnMessage(WM_SPLITTER_HALLTOROOM, &CSplitterWndEx::OnMessageHallToRoom);
  OnMessage(WM_SPLITTER_ROOMTOHALL, &CSplitterWndEx::OnMessageRoomToHall);
}

CSplitterWndEx::~CSplitterWndEx() {
  for (CObject*& o : m_owned) {
    delete o;
    o = nullptr;
  }
  for (CBitmap& b : m_barPictures) b.DeleteObject();
  // Done in the destructor body, while m_button and the other members still exist; they are
  // destroyed only after it ends.
  if (m_hWnd) DestroyWindow();
}

int CSplitterWndEx::OnCreate() {
  const int r = CSplitterWnd::OnCreate();
  m_button.LoadBMP("Lobby/Skins/Skin2/BtnSplitter.bmp");
  if (m_button.CreateBtn(this, IDC_SPLITTER_BUTTON)) m_button.ShowWindow(SW_SHOW);
  return r;
}

BOOL CSplitterWndEx::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) {
  if (!CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext)) return FALSE;
  // The key is the column alone, so a pane made in another row of the same column replaces the
  // earlier entry.
  if (CWnd* pane = GetPane(row, col)) m_panes[col] = pane->m_hWnd;
  return TRUE;
}

CWnd* CSplitterWndEx::GetSplitterWndInfo(const int& col) const {
  auto it = m_panes.find(col);
  return it == m_panes.end() ? nullptr : CWnd::FromHandle(it->second);
}

void CSplitterWndEx::SetColNum(const int& cols) {
  if (cols < 1 || cols > m_nMaxCols) return;
  m_nCols = cols;
  // Keeps the widths of the columns that remain. A count below 1 or above m_nMaxCols changes
  // nothing.
  m_pColInfo.resize(static_cast<size_t>(cols));
}

void CSplitterWndEx::SetViewSize(const int& col, const int& size) {
  if (col >= 0 && col < m_nCols) m_pColInfo[static_cast<size_t>(col)].nCurSize = size;
}

void CSplitterWndEx::SetSplitterPos(int a, int b, int c, int d) {
  m_pos[0] = a;
  m_pos[1] = b;
  m_pos[2] = c;
  m_pos[3] = d;
}

void CSplitterWndEx::GetSplitterPos(int& a, int& b, int& c, int& d) const {
  a = m_pos[0];
  b = m_pos[1];
  c = m_pos[2];
  d = m_pos[3];
}

void CSplitterWndEx::RecalcLayout() {
  CSplitterWnd::RecalcLayout();
  AddSplitterButton();
}

// Adds up the widths of all columns but the last to find the final bar, so the column sizes must
// be current when it runs. The button is 200 high and centred: in a client area 600 high it spans
// 200 to 400.
void CSplitterWndEx::AddSplitterButton() {
  if (!m_button.m_hWnd) return;
  CRect client;
  CWnd::GetClientRect(&client);
  int x = client.left + m_cxBorder;
  for (int c = 0; c + 1 < m_nCols; ++c) x += m_pColInfo[static_cast<size_t>(c)].nCurSize + m_cxBorderShare;
  m_button.MoveWindow(x - 2, client.CenterPoint().y - 100, m_cxSplitter, 200, TRUE);
}

CWnd* CSplitterWndEx::GetActivePane(int* pRow, int* pCol) { return CSplitterWnd::GetActivePane(pRow, pCol); }

void CSplitterWndEx::SetActivePane(int row, int col, CWnd* pWnd) { CSplitterWnd::SetActivePane(row, col, pWnd); }

int CSplitterWndEx::HitTest(CPoint pt) const { return CSplitterWnd::HitTest(pt); }

BOOL CSplitterWndEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CSplitterWnd::OnCommand(wParam, lParam)) return TRUE;
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, wParam, lParam);
  return TRUE;
}

BOOL CSplitterWndEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (CSplitterWnd::OnNotify(wParam, lParam, pResult)) return TRUE;
  CWnd* parent = GetParent();
  const LRESULT answer = parent ? parent->SendMessage(WM_NOTIFY, wParam, lParam) : 0;
  if (pResult) *pResult = answer;
  return TRUE;
}

void CSplitterWndEx::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (!pDC) return;
  CRect r(rect);
  switch (nType) {
    case splitBox:
      Frame(pDC, r, kFrame);
      r.DeflateRect(1, 1);
      Frame(pDC, r, kFrame);
      r.DeflateRect(1, 1);
      pDC->FillSolidRect(&r, kFrame);
      Frame(pDC, r, kFrame);
      break;
    case splitBar:
      pDC->FillSolidRect(&r, kBar);
      r.DeflateRect(5, 5);
      Frame(pDC, r, kBar);
      break;
    case splitIntersection:
      pDC->FillSolidRect(&r, kCrossing);
      break;
    case splitBorder:
      Frame(pDC, r, kFrame);
      r.DeflateRect(1, 1);
      Frame(pDC, r, kFrame);
      break;
  }
}

void CSplitterWndEx::OnInvertTracker(const CRect& rect) { CSplitterWnd::OnInvertTracker(rect); }

// The class library's start of tracking; the splitter needs no frame around
// it for that (the active pane is the focused one).
void CSplitterWndEx::StartTracking(int ht) { CSplitterWnd::StartTracking(ht); }

void CSplitterWndEx::StopTracking(BOOL bAccept) {
  // Read before the base call, which ends tracking; the button is moved only if a drag was in
  // progress.
  const bool dragging = m_bTracking != FALSE;
  CSplitterWnd::StopTracking(bAccept);
  if (dragging) AddSplitterButton();
}

void CSplitterWndEx::OnLButtonDown(UINT nFlags, CPoint point) {
  m_press = point;
  if (m_locked || !m_moveAllowed || m_btnHit) return;
  m_tracking = true;
  // Set once and then kept, so later drags are limited from this same origin, whereas m_press
  // follows each press.
  if (!m_firstPressed) {
    m_firstPress = point;
    m_firstPressed = true;
  }
  CSplitterWnd::OnLButtonDown(nFlags, point);
}

bool CSplitterWndEx::ProcessSplitterMove(CPoint point) {
  const int dx = point.x - m_firstPress.x;
  return dx >= kMaxLeft && dx <= kMaxRight;
}

void CSplitterWndEx::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_tracking) {
    // A move outside the limits never reaches the base class, so its tracker stays at the last
    // accepted point. With a first press at x 250, points from 230 to 300 are accepted; if the
    // current press was at 260, moving to 290 sets m_moveX to 30.
    if (m_btnHit || !ProcessSplitterMove(point)) return;
    if (point.x != m_firstPress.x) m_moveX = point.x - m_press.x;
    CSplitterWnd::OnMouseMove(nFlags, point);
    return;
  }
  if (m_locked) return;
  CSplitterWnd::OnMouseMove(nFlags, point);
}

void CSplitterWndEx::OnLButtonUp(UINT nFlags, CPoint point) {
  m_tracking = false;
  if (m_moveX <= kMaxRight && m_moveX >= kMaxLeft && m_moveX != 0 && m_moveAllowed) {
    // The parent may destroy this window while handling the message, so the handle is kept in a
    // local and looked up before any member is touched again.
    const HWND self = m_hWnd;
    if (CWnd* parent = GetParent())
      parent->SendMessage(WM_SPLITTER_SMALLMOVE, reinterpret_cast<WPARAM>(self), static_cast<LPARAM>(m_moveX));
    if (!CWnd::FromHandle(self)) return;
    m_press = point;
  }
  CSplitterWnd::OnLButtonUp(nFlags, point);
}

BOOL CSplitterWndEx::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (m_locked) return TRUE;
  return CSplitterWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CSplitterWndEx::OnBnClickedBtnPos() {
  if (m_btnHit) return;
  CWnd* parent = GetParent();
  const WPARAM self = reinterpret_cast<WPARAM>(m_hWnd);
  if (m_state == kLeftShown) {
    m_state = kCollapsed;
    // The width of column 0 is saved before the parent is told to collapse it. m_state has also
    // changed by then, so a parent that asks during the message sees the new state.
    m_rightViewMove = m_pColInfo.empty() ? 0 : m_pColInfo[0].nCurSize;
    if (parent) parent->SendMessage(WM_SPLITTER_COLLAPSE, self, 0);
    m_locked = true;
  } else {
    m_state = kLeftShown;
    if (parent) parent->SendMessage(WM_SPLITTER_EXPAND, self, 0);
    m_locked = false;
  }
  if (CWnd::FromHandle(reinterpret_cast<HWND>(self))) Invalidate(TRUE);
}

// Fixes the layout for a room and blocks dragging. With a client width of 1000, kind 4 gives
// columns of 0 and 1000 and disables the button through m_btnHit; other kinds give 250 and 750 and
// leave m_btnHit as it was.
void CSplitterWndEx::EnterRoomLayout(LPARAM lParam) {
  m_locked = true;
  CRect client;
  CWnd::GetClientRect(&client);
  const int w = client.Width();
  SetRowInfo(0, w, 0);
  if (RoomKind(lParam) == kRoomKindFullWidth) {
    SetColumnInfo(0, 0, 0);
    SetColumnInfo(1, w, 0);
    RecalcLayout();
    m_btnHit = true;
  } else {
    SetColumnInfo(0, kHallLeftWidth, 0);
    SetColumnInfo(1, w - kHallLeftWidth, 0);
    RecalcLayout();
  }
  m_moveAllowed = false;
}

LRESULT CSplitterWndEx::OnMessageJoinRoomOk(WPARAM, LPARAM lParam) {
  EnterRoomLayout(lParam);
  return 0;
}

LRESULT CSplitterWndEx::OnMessageHallToRoom(WPARAM, LPARAM lParam) {
  EnterRoomLayout(lParam);
  return 0;
}

LRESULT CSplitterWndEx::OnMessageRoomToHall(WPARAM, LPARAM lParam) {
  m_locked = false;
  m_moveAllowed = true;
  // Only the full-width kind took the left column away and disabled the button, so only it needs
  // both restored; other rooms already use the 250 layout.
  if (RoomKind(lParam) == kRoomKindFullWidth) {
    CRect client;
    CWnd::GetClientRect(&client);
    const int w = client.Width();
    SetRowInfo(0, w, 0);
    SetColumnInfo(0, kHallLeftWidth, 0);
    SetColumnInfo(1, w - kHallLeftWidth, 0);
    RecalcLayout();
    m_btnHit = false;
  }
  return 0;
}
