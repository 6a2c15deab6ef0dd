// A timer that belongs to no window: its procedure runs in the UI thread's
// message loop, like a window's timer, but it needs no window to exist, so a
// library can keep timers of its own whose ids never meet a window's. Start
// and Stop may be called from any thread and never wait for the UI thread: a
// change asked elsewhere is carried out by the UI thread's next loop pass.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace plat::ui {

namespace detail {
class TimerHost;
}

class CWindowlessTimer {
 public:
  using Procedure = std::function<void()>;

  explicit CWindowlessTimer(Procedure procedure);
  // Stops the timer; a tick already queued does not run any more.
  ~CWindowlessTimer();
  CWindowlessTimer(const CWindowlessTimer&) = delete;
  CWindowlessTimer& operator=(const CWindowlessTimer&) = delete;

  // (Re)starts with a period of `ms` (0 counts as 1).
  void Start(unsigned ms);
  void Stop();

  // What was last asked, seen at once from any thread.
  bool IsActive() const { return m_active.load(); }
  unsigned Interval() const { return m_interval.load(); }
  // What the UI thread has carried out (read it on the UI thread).
  bool IsRunning() const;
  unsigned RunningInterval() const;

 private:
  std::atomic<bool> m_active{false};
  std::atomic<unsigned> m_interval{0};
  detail::TimerHost* m_host;
};

}  // namespace plat::ui
