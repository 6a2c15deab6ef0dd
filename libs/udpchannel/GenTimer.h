// A software timer service for one handler: any number of timers, each an id
// with an interval, and a thread of its own that wakes every `granularity` ms
// and calls the handler's OnTimer with the id of every timer whose interval
// has passed (measured with GetTickCount(), so a test clock drives it).
//
// Made, started, stopped and deleted by its owner (a channel, a room
// connection); the handler is not owned. SetTimer and KillTimer may be called
// from any thread, OnTimer included; the lock is not held during OnTimer.
// Stop must not be called on the timer thread itself.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

#include "libs/udpchannel/ITimerHandler.h"
#include "platform/sys/Thread.h"

class GenTimer {
 public:
  GenTimer(ITimerHandler* handler, int granularity);
  // Stops the thread if the owner has not: it must not outlive the object.
  virtual ~GenTimer();
  GenTimer(const GenTimer&) = delete;
  GenTimer& operator=(const GenTimer&) = delete;

  // Starts the tick thread; true when it was created (false when it runs already).
  bool Start();
  // Sets (or restarts) timer `id` to fire every `ms` milliseconds.
  void SetTimer(unsigned int id, unsigned int ms);
  // Removes timer `id`; nothing when it is not set. A timer killed during its
  // own OnTimer stays killed.
  void KillTimer(unsigned int id);
  // Ends the tick thread and waits for it (nothing when it never started).
  // The timers stay set and fire again after another Start.
  void Stop();
  // The tick thread's id (0 before the first Start), so an owner can tell
  // whether it is being called from inside its own OnTimer.
  DWORD ThreadId() const { return m_thread.Id(); }

 private:
  struct Timer {
    unsigned int interval = 0;
    DWORD start = 0;
    // Changes at every SetTimer, so a pass can tell whether the timer was
    // killed or set anew while its OnTimer ran.
    unsigned long long generation = 0;
  };

  void TimerProc();

  ITimerHandler* m_handler;
  unsigned int m_granularity;
  std::mutex m_lock;
  std::condition_variable m_wake;  // cuts the sleep short on Stop
  std::map<unsigned int, Timer> m_timers;
  unsigned long long m_nextGeneration = 1;
  bool m_run = false;
  plat::Thread m_thread;
};
