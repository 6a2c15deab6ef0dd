/*
 * Moves the first text run across the control, driven by a chain of one-shot timers. Arm hands a
 * deadline to the timer thread, Run posts WM_TIMER when it passes, OnTimer checks the id, and Tick
 * shifts the position, scrolls the pixels and arms the next tick. OnPaint records the drawn width
 * that Tick needs when scrolling to the right. The mutex guards the timer's state, while the
 * banner's own fields stay on the UI thread.
 */
#include "plugins/chatroom/BannerStatic.h"

#include <chrono>
#include <cstdlib>

#include "platform/ui/Dc.h"

// ---------------------------------------------------------------- CBannerTimer

UINT CBannerTimer::Arm(UINT delayMs, HWND target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stop is final: later calls arm nothing and return 0.
  if (m_stop) return 0;
  if (!m_thread.joinable()) {
    try {
      // The new thread waits for the mutex held here, so it first looks once the timer is fully
      // armed.
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return 0;
    }
  }
  // 0 means "not armed", so the counter skips it when it wraps.
  if (++m_lastId == 0) ++m_lastId;
  m_armedId = m_lastId;
  m_target = target;
  m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  // Wakes a thread still waiting for the old deadline.
  m_wake.notify_all();
  return m_armedId;
}

void CBannerTimer::Kill(UINT id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An outdated id must not cancel a newer timer.
  if (id != 0 && m_armedId == id) m_armedId = 0;
}

void CBannerTimer::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_armedId = 0;
    m_wake.notify_all();
  }
  // Joined outside the lock: Run needs the mutex to leave its wait, so holding it here would
  // deadlock.
  if (m_thread.joinable()) m_thread.join();
}

void CBannerTimer::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    if (m_armedId == 0) {
      m_wake.wait(lock);
      continue;
    }
    if (m_wake.wait_until(lock, m_deadline) != std::cv_status::timeout) continue;
    // A timeout can coincide with a new Arm or Kill before the lock is regained, so the state is
    // checked afresh.
    if (m_stop || m_armedId == 0 || std::chrono::steady_clock::now() < m_deadline) continue;
    const UINT id = m_armedId;
    const HWND target = m_target;
    m_armedId = 0;
    // Posted under the lock, so Stop cannot return while a tick is on its way;
    // a window already gone makes the post fail harmlessly.
    ::PostMessage(target, WM_TIMER, id, 0);
  }
}

// ---------------------------------------------------------------- CBannerStatic

IMPLEMENT_DYNAMIC(CBannerStatic, CObject)

UINT CBannerStatic::DelayForStep(int step) {
  if (step == 0) return 0;
  // Step 500 gives 20 ms and step -1000 gives 10 ms; the sign sets only the direction.
  return static_cast<UINT>(std::abs(10000 / step));
}

CBannerStatic::CBannerStatic() {
  SetScrollStep(500);
  // Replaces the 20 ms from step 500 until OnSize or SetScrollStep works the delay out again.
  m_nDelay = 100;
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}) {
    OnMessage(message, [this, message](WPARAM w, LPARAM l) { return ForwardButton(message, w, l); });
  }
}

CBannerStatic::~CBannerStatic() {
  // No tick may reach a banner on its way out.
  m_timer.Stop();
  // With the id at 0, OnTimer takes no queued tick for its own.
  m_nTimerId = 0;
  if (m_hWnd) DestroyWindow();
}

void CBannerStatic::KillTick() {
  m_timer.Kill(m_nTimerId);
  m_nTimerId = 0;
}

void CBannerStatic::ArmTick() { m_nTimerId = m_timer.Arm(m_nDelay, m_hWnd); }

void CBannerStatic::SetScrollStep(const int& step) {
  // A refused step leaves a running timer as it is.
  if (step < -kMaxStep || step > kMaxStep) return;
  if (step == 0) {
    KillTick();
    return;
  }
  m_nStep = step;
  m_nDelay = DelayForStep(step);
  ArmTick();
}

void CBannerStatic::PreSubclassWindow() {
  CMultiColorStatic::PreSubclassWindow();
  // The ticks the constructor started had no window to go to; the owner
  // starts scrolling once the banner is in place.
  KillTick();
  m_hCursors[0] = ::LoadCursor(nullptr, IDC_ARROW);
  m_hCursors[1] = ::LoadCursor(nullptr, IDC_ARROW);
}

void CBannerStatic::OnSize(UINT nType, int cx, int cy) {
  CMultiColorStatic::OnSize(nType, cx, cy);
  m_nDelay = DelayForStep(m_nStep);
}

void CBannerStatic::OnPaint() {
  CPaintDC dc(this);
  const int saved = dc.SaveDC();
  dc.FillRect(&m_rcClient, &m_brBackground);
  dc.IntersectClipRect(&m_rcClient);
  m_runStarts.clear();
  m_nDrawnWidth = 0;
  if (!m_arSegments.empty()) {
    CRect rect(m_nPosition, m_rcClient.top, m_rcClient.right, m_rcClient.bottom);
    const int width =
        DrawSegment(&dc, *m_arSegments.front(), rect, static_cast<UINT>(m_nTextFormat) | DT_VCENTER | DT_SINGLELINE);
    m_runStarts.push_back(m_nPosition);
    m_nDrawnWidth = width;
  }
  dc.RestoreDC(saved);
}

void CBannerStatic::OnTimer(UINT_PTR nIDEvent) {
  // Kill cannot recall a tick already posted; its old id fails here, and it goes to the base
  // class.
  if (nIDEvent == 0 || nIDEvent != m_nTimerId) {
    CMultiColorStatic::OnTimer(nIDEvent);
    return;
  }
  Tick();
}

void CBannerStatic::Tick() {
  if (!m_arSegments.empty()) {
    if (m_nStep > 0) {
      --m_nPosition;
      // The first leftward tick after a removal counts no pass, so the next run starts its own
      // count.
      if (m_bRestart) {
        m_bRestart = 0;
        if (m_nPosition < m_rcClient.left) {
          m_nPosition = m_rcClient.right;
          Invalidate(TRUE);
        }
      } else if (m_nPosition + MeasureSegment(*m_arSegments.front()) < m_rcClient.left) {
        m_nPosition = m_rcClient.right;
        ++m_nPasses;
        Invalidate(TRUE);
      }
    } else {
      ++m_nPosition;
      if (m_nPosition > m_rcClient.right) {
        // A run 80 wide re-enters at -80, just outside the left edge.
        m_nPosition = m_rcClient.left - m_nDrawnWidth;
        ++m_nPasses;
        Invalidate(TRUE);
      }
    }
    CPoint shift(m_nStep > 0 ? -1 : 1, 0);
    {
      CClientDC dc(this);
      dc.LPtoDP(&shift);
      dc.DPtoLP(&shift);
    }
    // Moves the pixels already drawn; the uncovered strip is invalidated and OnPaint fills it.
    ScrollWindow(shift.x, 0, &m_rcClient, &m_rcClient);
  }
  if (m_nPasses >= m_nPassLimit) {
    m_bRestart = 1;
    m_nPasses = 0;
    RemoveSegment(0);
  }
  // Armed only after the work is done, so slow ticks cannot pile up.
  ArmTick();
}

void CBannerStatic::OnMouseMove(UINT, CPoint point) { m_ptLastMouse = point; }

BOOL CBannerStatic::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(m_hCursors[0] ? m_hCursors[0] : ::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CBannerStatic::ForwardButton(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* parent = GetParent();
  if (!parent) return 0;
  // The casts keep the sign: coordinates are negative left of or above the control.
  CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
  ClientToScreen(&point);
  parent->ScreenToClient(&point);
  parent->PostMessage(message, wParam, MAKELPARAM(point.x, point.y));
  return 0;
}

void CBannerStatic::OnDestroy() {
  for (HCURSOR& cursor : m_hCursors) {
    if (cursor) ::DestroyCursor(cursor);
    cursor = nullptr;
  }
  CMultiColorStatic::OnDestroy();
}
