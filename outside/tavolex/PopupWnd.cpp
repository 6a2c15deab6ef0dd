#include "include/tavolex/PopupWnd.h"

#include <algorithm>

#include "platform/core/Tick.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/SystemMetrics.h"

namespace {
constexpr UINT_PTR kSlideTimer = 0x7A01;
// Looks at the clock while the pop-up rests: the stay is measured on the
// tick, so a test clock can run it.
constexpr UINT_PTR kStayTimer = 0x7A02;
constexpr UINT kStayCheckMs = 100;
constexpr UINT kSlideStepMs = 15;
constexpr int kSlideSteps = static_cast<int>(CPopupWnd::kRiseMs / kSlideStepMs);
}  // namespace

CPopupWnd::CPopupWnd() = default;
CPopupWnd::~CPopupWnd() = default;

BOOL CPopupWnd::PopSelf(UINT templateId, CWnd* parent, int xOffset, int yOffset) {
  if (!m_hWnd && !Create(templateId, parent)) return FALSE;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  CRect r;
  GetWindowRect(&r);
  m_rest = CPoint(work.right - r.Width() + xOffset, work.bottom - r.Height() + yOffset);
  m_bottom = work.bottom;
  m_y = m_bottom;
  m_popBack = FALSE;
  m_resting = FALSE;
  m_size = r.Size();
  MoveFrameTo(m_rest.x, m_y);
  ShowWindow(SW_SHOWNOACTIVATE);
  m_sliding = TRUE;
  SetTimer(kSlideTimer, kSlideStepMs);
  return TRUE;
}

void CPopupWnd::BeginToPopBack() {
  if (!m_hWnd || m_popBack) return;
  m_popBack = TRUE;
  m_sliding = TRUE;
  m_resting = FALSE;
  KillTimer(kStayTimer);
  SetTimer(kSlideTimer, kSlideStepMs);
}

void CPopupWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kStayTimer) {
    if (m_mouseOver) {
      // A leave is not always told (the mouse may go straight to another
      // window): the last mouse message elsewhere ends the hover too.
      const DWORD pos = ::GetMessagePos();
      const CPoint at(static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos)));
      CRect r;
      GetWindowRect(&r);
      if (!r.PtInRect(at)) m_mouseOver = FALSE;
    }
    if (m_resting && !m_mouseOver && ::GetTickCount() - m_restTick >= kStayMs) BeginToPopBack();
    return;
  }
  if (nIDEvent != kSlideTimer) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  const int step = std::max(1, static_cast<int>(m_size.cy) / kSlideSteps);
  if (!m_popBack) {
    m_y = std::max(m_rest.y, m_y - step);
    MoveFrameTo(m_rest.x, m_y);
    if (m_y == m_rest.y) {
      KillTimer(kSlideTimer);
      m_sliding = FALSE;
      m_resting = TRUE;
      m_restTick = ::GetTickCount();
      SetTimer(kStayTimer, kStayCheckMs);
    }
    return;
  }
  m_y += step;
  if (m_y >= m_bottom) {
    KillTimer(kSlideTimer);
    m_sliding = FALSE;
    DestroyWindow();  // frees the object
    return;
  }
  MoveFrameTo(m_rest.x, m_y);
}

// Places the window's outer rectangle at (x, y), whatever frame the window
// system puts around the position it is given.
void CPopupWnd::MoveFrameTo(int x, int y) {
  MoveWindow(x, y, m_size.cx, m_size.cy, TRUE);
  CRect actual;
  GetWindowRect(&actual);
  if (actual.left != x || actual.top != y || actual.Width() != m_size.cx || actual.Height() != m_size.cy)
    MoveWindow(x + (x - actual.left), y + (y - actual.top), m_size.cx + (m_size.cx - actual.Width()),
               m_size.cy + (m_size.cy - actual.Height()), TRUE);
}

BOOL CPopupWnd::PreTranslateMessage(MSG* pMsg) {
  // Moves over a control reach the control, not the pop-up: they come by
  // here on their way. The pop-up's own leave ends the hover; moving from
  // the pop-up onto one of its controls is no leave.
  if (pMsg && (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) && !m_mouseOver) {
    m_mouseOver = TRUE;
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetSafeHwnd();
    ::TrackMouseEvent(&track);
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CPopupWnd::OnMouseLeave() {
  m_mouseOver = FALSE;
  CDialog::OnMouseLeave();
}

void CPopupWnd::PostNcDestroy() { delete this; }
