// CBannerStatic: a scrolling banner. It shows the first run of its
// multi-colour text only, moves it one pixel per tick, and after the run has
// crossed the control `SetPassLimit` times removes it so the next run comes up.
//
// Ticks come from a one-shot timer on a thread of its own; its expiry posts
// WM_TIMER (wParam the timer's id) to the banner and each tick, handled on the
// UI thread, arms the next. The timer thread is stopped and joined when the
// banner object goes, so no tick outlives it; a tick posted to a window
// already destroyed is dropped by the window kit.
//
// UI thread only, except the timer thread, which only posts. The creator owns
// the banner.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/RuntimeClass.h"
#include "plugins/chatroom/MultiColorStatic.h"

// A one-shot timer that posts WM_TIMER to a window when it runs out. One
// timer is armed at a time: arming again replaces it.
class CBannerTimer {
 public:
  CBannerTimer() = default;
  ~CBannerTimer() { Stop(); }
  CBannerTimer(const CBannerTimer&) = delete;
  CBannerTimer& operator=(const CBannerTimer&) = delete;

  // Arms the timer for `delayMs`; returns its id (never 0), or 0 when no
  // thread can be made.
  UINT Arm(UINT delayMs, HWND target);
  // Disarms the timer `id` when it has not run out yet.
  void Kill(UINT id);
  // Disarms and ends the thread; nothing is posted after it returns.
  void Stop();

 private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_stop = false;
  UINT m_armedId = 0;
  UINT m_lastId = 0;
  HWND m_target = nullptr;
  std::chrono::steady_clock::time_point m_deadline;
};

class CBannerStatic : public CMultiColorStatic, public CObject {
  DECLARE_DYNAMIC(CBannerStatic)

 public:
  static constexpr int kMaxStep = 1000;

  CBannerStatic();
  ~CBannerStatic() override;

  // Outside -kMaxStep..kMaxStep nothing changes. 0 stops the scrolling (the
  // step is kept); any other value stores the step, recomputes the delay and
  // starts the ticks. Positive steps scroll to the left.
  void SetScrollStep(const int& step);
  // The number of crossings after which the shown run is removed.
  void SetPassLimit(int limit) { m_nPassLimit = limit; }

  int GetScrollStep() const { return m_nStep; }
  UINT GetDelay() const { return m_nDelay; }
  // The id of the armed tick, 0 when stopped.
  UINT GetTimerId() const { return m_nTimerId; }
  int GetPosition() const { return m_nPosition; }
  int GetPasses() const { return m_nPasses; }
  int GetDrawnWidth() const { return m_nDrawnWidth; }
  const std::vector<int>& GetRunStarts() const { return m_runStarts; }

  // The delay between ticks for a step: |10000 / step| milliseconds.
  static UINT DelayForStep(int step);

 protected:
  void PreSubclassWindow() override;
  void OnPaint() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

 private:
  void KillTick();
  void ArmTick();
  void Tick();
  // Button messages go on to the parent, in its coordinates.
  LRESULT ForwardButton(UINT message, WPARAM wParam, LPARAM lParam);

  int m_nStep = 0;
  int m_bScrolling = 1;
  UINT m_nTimerId = 0;
  int m_nPosition = 0;
  int m_nDrawnWidth = 0;
  UINT m_nDelay = 100;
  int m_nPassLimit = 0;
  std::vector<int> m_runStarts;
  CPoint m_ptLastMouse;
  HCURSOR m_hCursors[2] = {nullptr, nullptr};
  CBannerTimer m_timer;
};
