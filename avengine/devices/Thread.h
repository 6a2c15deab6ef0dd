// The engine's worker-thread base. Every device and pipeline thread of the
// engine (receive notifiers, sound refill and notify threads, capture
// notifiers, rate control, push, process and stopper threads) derives from
// CThread and puts its body in Run.
//
// The owner's thread calls Start, StartAndWait, Stop and deletes the object;
// OnInit, Run and OnExit run on the object's own thread. A Run loop tests
// IsRunning once per pass or reads the thread's queue, where Stop posts
// WM_QUIT. Nothing is ever terminated by force: a thread that does not end
// within Stop's time-out is abandoned (reported, left running, its object kept
// alive), so an owner always gets rid of a thread with StopAndDelete, which
// frees only a thread that has ended.
#pragma once

#include <atomic>
#include <type_traits>

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/wintypes.h"

namespace mevo {

// Thread priorities the engine's threads ask for.
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityHighest = 2;

// The time-out every owner in the engine stops its threads with.
constexpr int kThreadStopTimeoutMs = 3000;

class CThread {
 public:
  explicit CThread(int priority = kThreadPriorityNormal);
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // First call: sets the running flag and creates the thread; false when it cannot be created, and it is not tried again. Later calls
  // return true and create nothing.
  bool Start();
  // Start, then waits until the new thread has applied its priority and runs.
  // At most once per object.
  bool StartAndWait();

  // Clears the running flag and posts WM_QUIT to the thread every 10 ms until
  // it ends or `timeoutMs` (below 10 counts as 10) has passed. True when the
  // thread has ended (or never started); false when it was abandoned.
  bool Stop(int timeoutMs);

  // Suspending a thread is not supported here: always false, nothing changes.
  bool Suspend();

  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  void SetRunning(bool running) { m_running.store(running, std::memory_order_release); }

  // The thread's id for plat::PostThreadMessage; 0 before Start.
  DWORD ThreadId() const { return m_threadId; }
  // Set by a Stop whose time-out ran out while the thread still ran.
  bool IsAbandoned() const { return m_abandoned; }
  // True while the thread runs its entry.
  bool IsAlive() const { return m_thread.Running(); }
  // The value OnExit returned; 0 before the thread ended.
  int ExitCode() const { return m_exitCode.load(std::memory_order_acquire); }

 protected:
  virtual void OnInit() {}
  virtual void Run() = 0;
  // The thread's exit code.
  virtual int OnExit() { return 0; }

 private:
  static void ThreadProc(CThread* self);

  plat::Thread m_thread;
  plat::Event m_started{false, false};
  const int m_priority;
  DWORD m_threadId = 0;
  bool m_notStarted = true;
  bool m_suspended = true;
  bool m_abandoned = false;
  std::atomic<bool> m_running{false};
  std::atomic<int> m_exitCode{0};
};

// Stops `thread` with `timeoutMs` and deletes it when it ended; an abandoned
// thread is left allocated, as it still runs on its object. Clears the
// pointer either way. True when the thread was deleted (or was null).
bool StopAndDelete(CThread*& thread, int timeoutMs = kThreadStopTimeoutMs);

template <class T>
  requires std::is_base_of_v<CThread, T>
bool StopAndDelete(T*& thread, int timeoutMs = kThreadStopTimeoutMs) {
  CThread* base = thread;
  thread = nullptr;
  return StopAndDelete(base, timeoutMs);
}

}  // namespace mevo
