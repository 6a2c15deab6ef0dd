/*
 * Shows one small window that grows upwards out of the work area's bottom edge and removes itself.
 * The constructor destroys the notification before it, creates a window of no height and starts
 * the grow timer; OnTimer enlarges it step by step and then starts the life timer, if there is a
 * life time. The end of that time or a click destroys the window, and PostNcDestroy deletes the
 * object. The destructor clears the current pointer only if it still names this object.
 */
#include "client/chatui/NotifyWnd.h"

#include <QWidget>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/SystemMetrics.h"

namespace {

CNotifyWnd* g_pCurrentNotify = nullptr;

// SetWindowPos takes the topmost marker as a window.
const CWnd* TopMost() {
  // Made once and never deleted, so no destructor runs on a window object that holds the marker
  // handle.
  static CWnd* marker = [] {
    auto* w = new CWnd;
    w->m_hWnd = HWND_TOPMOST;
    return w;
  }();
  return marker;
}

}  // namespace

CNotifyWnd* CNotifyWnd::Current() { return g_pCurrentNotify; }

CNotifyWnd::CNotifyWnd(HICON icon, LPCTSTR text, int lifeSeconds)
    : m_hIcon(icon),
      m_text(text ? text : ""),
      m_crBack(GetSysColor(COLOR_INFOBK)),
      m_crText(GetSysColor(COLOR_INFOTEXT)),
      m_nLife(lifeSeconds) {
  // Destroying the old window deletes the old object, which clears the
  // pointer only while it still points at itself.
  if (g_pCurrentNotify) g_pCurrentNotify->DestroyWindow();
  g_pCurrentNotify = this;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &m_workArea, 0);
  // Top and bottom are both the work area's bottom edge, so the window starts with no height and
  // its right side against the work area's edge.
  CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP,
           CRect(m_workArea.right - kWidth, m_workArea.bottom, m_workArea.right, m_workArea.bottom), nullptr, 0);
  Arm(TIMER_GROW, 20);
}

CNotifyWnd::~CNotifyWnd() {
  if (g_pCurrentNotify == this) g_pCurrentNotify = nullptr;
}

UINT CNotifyWnd::TimerInterval(UINT_PTR id) const {
  auto it = m_timers.find(id);
  return it == m_timers.end() ? 0 : it->second;
}

void CNotifyWnd::Arm(UINT_PTR id, UINT ms) {
  SetTimer(id, ms);
  // Kept beside the real timer so that TimerInterval can report it; Disarm removes both.
  m_timers[id] = ms;
}

void CNotifyWnd::Disarm(UINT_PTR id) {
  KillTimer(id);
  m_timers.erase(id);
}

void CNotifyWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_GROW) {
    CRect rect;
    GetWindowRect(&rect);
    // Two pixels every 20 ms: 25 steps reach the full height of 50, and the 26th finds the next
    // top beyond the limit and stops. The life time starts only then, so the growing is not part
    // of it.
    const int top = rect.top - 2;
    if (top < m_workArea.bottom - kHeight) {
      Disarm(TIMER_GROW);
      if (m_nLife > 0) Arm(TIMER_LIFE, static_cast<UINT>(m_nLife) * 1000);
      return;
    }
    SetWindowPos(TopMost(), rect.left, top, kWidth, rect.bottom - top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else if (nIDEvent == TIMER_LIFE) {
    // The timer is stopped while the object still exists; DestroyWindow ends with the object
    // deleted.
    Disarm(TIMER_LIFE);
    DestroyWindow();
  }
}

void CNotifyWnd::OnLButtonDown(UINT, CPoint) { DestroyWindow(); }

void CNotifyWnd::OnPaint() {
  CPaintDC dc(this);
  CPen pen(PS_SOLID, 1, m_crText);
  CBrush brush(m_crBack);
  CPen* oldPen = dc.SelectObject(&pen);
  CBrush* oldBrush = dc.SelectObject(&brush);
  CGdiObject* oldFont = dc.SelectStockObject(DEFAULT_GUI_FONT);
  dc.Rectangle(0, 0, kWidth, kHeight);
  // The icon is 32 high in a window of 50, so it is centred at y 9. It ends at x 34, and the text
  // begins at 37.
  if (m_hIcon) dc.DrawIcon(2, (kHeight - 32) / 2, m_hIcon);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_crText);
  CRect text(37, 1, 199, 49);
  dc.DrawText(m_text, &text, DT_SINGLELINE | DT_VCENTER);
  // The pen and the brush are destroyed before the device context, being declared after it, so
  // they must be selected out of it first.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  if (oldFont) dc.SelectObject(oldFont->m_hObject);
}

void CNotifyWnd::PostNcDestroy() { delete this; }

QWidget* CNotifyWnd::CreateWidget(QWidget* parent) {
  // A bare pop-up: the desktop adds no frame, so the window is exactly the
  // rectangle it paints.
  QWidget* w = CWnd::CreateWidget(parent);
  // A tool window that takes no focus: it gets no task bar entry and does not interrupt typing
  // elsewhere.
  w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  return w;
}
