/*
 * Runs a small pop-up window through its whole life by timers. The constructor creates the window,
 * and OnCreate places it just below the screen, builds its buttons and texts and starts the
 * slide-in and life timers. The life timer, the close button, the link button and a click on the
 * text all end in SlideOut, which stops those timers and starts the way down. When the window has
 * left the screen it is destroyed, and PostNcDestroy then deletes the object, so nothing may use
 * the pointer after that.
 */
#include "client/chatui/ImTipWnd.h"

#include <QWidget>
#include <cstring>

#include "client/chatui/WebLink.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

#ifndef HTCAPTION
#define HTCAPTION 2
#endif

namespace {

const CWnd* TopMost() {
  // SetWindowPos takes a window object, so the topmost marker is wrapped in one. It is made once
  // and never deleted, so no destructor ever acts on the marker handle.
  static CWnd* marker = [] {
    auto* w = new CWnd;
    w->m_hWnd = HWND_TOPMOST;
    return w;
  }();
  return marker;
}

CIMImage& Skin(int index) { return CIMImageLink::m_MainRoomResource.m_Image[index]; }

}  // namespace

CImTipWnd::CImTipWnd(CWnd* parent, int lifeSeconds, int number, LPCTSTR text, LPCTSTR linkTarget,
                     LPCTSTR linkCaption, bool showLinkButton)
    : m_pParent(parent),
      m_nLife(lifeSeconds),
      m_nNumber(number),
      m_text(text ? text : ""),
      m_linkTarget(linkTarget ? linkTarget : ""),
      m_linkCaption(linkCaption ? linkCaption : ""),
      m_bShowLinkButton(showLinkButton) {
  // Comes after all members are set, because OnCreate reads the texts, the life time and the link
  // flag while the window is being created.
  CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP, CRect(0, 0, 0, 0), parent, 0);
}

CImTipWnd::~CImTipWnd() {
  if (m_hTipCursor) ::DestroyCursor(m_hTipCursor);
}

QWidget* CImTipWnd::CreateWidget(QWidget* parent) {
  QWidget* w = CWnd::CreateWidget(parent);
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  return w;
}

UINT CImTipWnd::TimerInterval(UINT_PTR id) const {
  auto it = m_timers.find(id);
  return it == m_timers.end() ? 0 : it->second;
}

// The map mirrors the timers that are running, so that TimerInterval can answer. Timers should be
// started and stopped only through Arm and Disarm, or the two drift apart.
void CImTipWnd::Arm(UINT_PTR id, UINT ms) {
  SetTimer(id, ms);
  m_timers[id] = ms;
}

void CImTipWnd::Disarm(UINT_PTR id) {
  KillTimer(id);
  m_timers.erase(id);
}

// A client area of 200 by 120 gives the rectangle from (10, 30) to (190, 95). The mouse handlers
// and the cursor all use this one area.
CRect CImTipWnd::TextArea() const {
  CRect rect;
  GetClientRect(&rect);
  rect.left += 10;
  rect.right -= 10;
  rect.top += 30;
  rect.bottom -= 25;
  return rect;
}

int CImTipWnd::OnCreate() {
  // The program's own cursor, registered with its resources.
  m_hTipCursor = ::LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDC_TIP_CURSOR));
  m_screen = CSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  CIMImage& back = Skin(CAFCMainRoomResource::IMG_TIP_MAIN_WINDOW);
  const int width = back.GetWidth();
  const int height = back.GetHeight();
  // Starts with its top edge on the bottom edge of the screen, so nothing shows until the first
  // slide step. SWP_NOACTIVATE leaves the focus with the user's current window.
  SetWindowPos(TopMost(), m_screen.cx - width - 50, m_screen.cy, width, height, SWP_NOACTIVATE);
  GetWindowRect(&m_rcWindow);

  const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_OWNERDRAW;
  m_btClose.Create(nullptr, "", buttonStyle, CRect(0, 0, 10, 10), this, IDC_TIP_CLOSE);
  m_btLink.Create(nullptr, "", buttonStyle, CRect(0, 0, 10, 10), this, IDC_TIP_LINK);
  m_stText.Create(nullptr, m_text.GetString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, IDC_TIP_TEXT);
  m_stLink.Create(nullptr, m_linkCaption.GetString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, IDC_TIP_LINKTEXT);
  m_btClose.LoadButtonBitmap(&Skin(CAFCMainRoomResource::IMG_TIP_BT_CLOSE), false);
  m_btLink.LoadButtonBitmap(&Skin(CAFCMainRoomResource::IMG_TIP_BT_SHOW), false);
  CRect r;
  m_btClose.GetClientRect(&r);
  // The buttons are measured only after their pictures are loaded, and placed from the right edge
  // by their own width: in a panel 200 wide, a button 16 wide lands at x 174.
  m_btClose.SetWindowPos(nullptr, width - r.Width() - 10, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_btLink.GetClientRect(&r);
  m_btLink.SetWindowPos(nullptr, width - r.Width() - 15, height - r.Height() - 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_btLink.ShowWindow(m_bShowLinkButton ? SW_SHOW : SW_HIDE);

  // With a link caption the text gets one low row and the link stands below it; without one the
  // text takes the room of both.
  if (!m_linkCaption.IsEmpty()) {
    m_stText.MoveWindow(10, 45, 170, 25);
    m_stLink.MoveWindow(10, 70, 170, 40);
  } else {
    m_stText.MoveWindow(10, 40, 170, 68);
    m_stLink.ShowWindow(SW_HIDE);
  }
  m_stText.SetFont(&CIMImageLink::m_HFont);
  m_stLink.SetFont(&CIMImageLink::m_HFont);
  m_stLink.SetTextColor(RGB(255, 0, 0));
  m_stText.SetTextColor(RGB(0, 64, 32));

  ShowWindow(SW_SHOWNOACTIVATE);
  Arm(TIMER_SLIDE_IN, 60);
  // Seconds become milliseconds, so 5 gives 5000; a negative life time is raised to 0 before the
  // unsigned cast, which would turn it into a huge number.
  Arm(TIMER_LIFE, static_cast<UINT>(m_nLife > 0 ? m_nLife : 0) * 1000);
  return 0;
}

// The slide-in timer has to stop too, since the panel may be closed while still rising, and the
// two slides would then pull it both ways.
void CImTipWnd::SlideOut() {
  Disarm(TIMER_LIFE);
  Disarm(TIMER_SLIDE_IN);
  GetWindowRect(&m_rcWindow);
  Arm(TIMER_SLIDE_OUT, 50);
}

void CImTipWnd::OpenLink() {
  if (!m_linkTarget.IsEmpty()) OpenWebAddress(m_linkTarget);
}

void CImTipWnd::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case TIMER_SLIDE_IN: {
      GetWindowRect(&m_rcWindow);
      // The check uses the position before this step, so one more step follows the stop. On a
      // screen 1000 high, a panel 120 high starts with its bottom at 1120; the ninth tick reads
      // 960, stops the timer and moves the bottom to 940.
      if (m_rcWindow.bottom < m_screen.cy - 30) Disarm(TIMER_SLIDE_IN);
      m_rcWindow.OffsetRect(0, -kStep);
      SetWindowPos(TopMost(), m_rcWindow.left, m_rcWindow.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    }
    case TIMER_LIFE:
      SlideOut();
      break;
    case TIMER_SLIDE_OUT: {
      GetWindowRect(&m_rcWindow);
      // Goes down by 40 a tick, twice the speed of the way up. From a top of 820 on a screen 1000
      // high, five ticks reach 1020 and the sixth destroys the window.
      if (m_rcWindow.top > m_screen.cy) {
        Disarm(TIMER_SLIDE_OUT);
        DestroyWindow();
        // The object may already be deleted by DestroyWindow, so no member may be touched after
        // it.
        return;
      }
      m_rcWindow.OffsetRect(0, 2 * kStep);
      SetWindowPos(TopMost(), m_rcWindow.left, m_rcWindow.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    }
    default:
      CWnd::OnTimer(nIDEvent);
  }
}

BOOL CImTipWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_TIP_CLOSE:
      SlideOut();
      return TRUE;
    case IDC_TIP_LINK:
      OpenLink();
      SlideOut();
      return TRUE;
    default:
      return CWnd::OnCommand(wParam, lParam);
  }
}

void CImTipWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  // The panel closes after a click here even when it has no link target; OpenLink then does
  // nothing.
  if (TextArea().PtInRect(point)) {
    OpenLink();
    SlideOut();
    return;
  }
  CWnd::OnLButtonUp(nFlags, point);
}

void CImTipWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!TextArea().PtInRect(point)) {
    // Reporting the press as one on a caption makes the system move the window, so the panel can
    // be dragged by its margins although it has no title bar.
    SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    return;
  }
  CWnd::OnLButtonDown(nFlags, point);
}

BOOL CImTipWnd::OnSetCursor(CWnd*, UINT, UINT) {
  CPoint pt;
  ::GetCursorPos(&pt);
  // The cursor position comes in screen coordinates while TextArea is in client coordinates.
  ScreenToClient(&pt);
  if (TextArea().PtInRect(pt)) {
    ::SetCursor(CIMImageLink::m_hHandCursor);
  } else {
    ::SetCursor(m_hTipCursor ? m_hTipCursor : ::LoadCursor(nullptr, IDC_ARROW));
  }
  return TRUE;
}

// OnPaint covers the window with the skin picture, which is also the window's size, so erasing
// first would only flicker.
BOOL CImTipWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CImTipWnd::OnPaint() {
  CPaintDC dc(this);
  CIMImageHelper picture(&Skin(CAFCMainRoomResource::IMG_TIP_MAIN_WINDOW));
  picture.BitBlt(&dc, 0, 0);
}

void CImTipWnd::PostNcDestroy() { delete this; }
