// The suite's periodic timer for media pacing (room audio playout, a call's
// audio cache): a thread of its own per timer, ticking on absolute deadlines
// so that late ticks do not drift. Kill joins the thread: no tick runs after
// it returns. Start and Kill are called by the owner, never from the callback.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace plat {

class CRoomMediaTimer {
 public:
  CRoomMediaTimer() = default;
  ~CRoomMediaTimer() { Kill(); }
  CRoomMediaTimer(const CRoomMediaTimer&) = delete;
  CRoomMediaTimer& operator=(const CRoomMediaTimer&) = delete;

  // Starts ticking every `periodMs` (replacing a running timer). False when
  // the period is 0, the callback is empty or no thread can be made.
  bool Start(unsigned periodMs, std::function<void()> tick);
  void Kill();
  bool Running() const { return m_thread.joinable(); }

 private:
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
};

}  // namespace plat
