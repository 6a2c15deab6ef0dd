// Worker threads with a cooperative stop and a bounded join, and per-thread
// message queues, the way the suite's worker threads are run and stopped (a
// stop flag or a WM_QUIT posted to the thread, then a join with a time-out).
// Nothing is ever terminated by force: a thread that does not end in time is
// reported by Join() returning false.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/wintypes.h"

#ifndef WM_QUIT
#define WM_QUIT 0x0012  // spelled as in platform/ui/WinConst.h, so both may be included
#endif

namespace plat {

// One message of a thread's queue.
struct ThreadMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // When it was posted.
  std::chrono::steady_clock::time_point posted{};
};

// A process-unique, never-zero id of the calling thread (not reused while the
// process runs), the address of its message queue.
DWORD GetCurrentThreadId();

// Appends a message to the queue of thread `threadId`. False when that thread
// has no queue (it ended, or never asked for one).
bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// As PostThreadMessage, for a message that may wait up to `withinMs` before
// its thread takes it: a thread that sleeps on timer wakes (UseTimerWakes) is
// woken no later than that after the post, or at the end of its own wait if
// that comes sooner, instead of at once. Several such posts during one sleep
// wake the thread once. Any other thread is woken at once, as by
// PostThreadMessage.
bool PostThreadMessageWithin(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, DWORD withinMs);

// Lets the calling thread's GetMessage sleep on a timer that posters set, so
// that PostThreadMessageWithin can leave it asleep: a thread that takes a
// message only at the end of a period anyway then wakes once per period
// rather than once per message and once more for the period. Ordinary posts
// still wake it at once. False (and waits stay as they were) when the system
// gives no timer.
bool UseTimerWakes();

// Creates the calling thread's queue if it has none; threads started by
// plat::Thread have one from their first instruction.
void EnsureMessageQueue();

// Return values of GetMessage.
constexpr int kGetMessageTimeout = -1;
constexpr int kGetMessageQuit = 0;
constexpr int kGetMessageOk = 1;

// Takes the next message of the calling thread's queue, waiting up to `ms`.
// kGetMessageOk for an ordinary message, kGetMessageQuit when it is WM_QUIT
// (also returned in `msg`), kGetMessageTimeout when none came in time.
int GetMessage(ThreadMessage& msg, DWORD ms = INFINITE);

// Takes (remove) or looks at the next message without waiting; false when empty.
bool PeekMessage(ThreadMessage& msg, bool remove = true);

// True when the calling thread was started by plat::Thread and asked to stop.
bool CurrentThreadStopRequested();

// Owns one worker thread. Start/Join/Detach are called by the owner's thread;
// RequestStop and PostMessage from any thread. The destructor asks the thread to
// stop (flag and WM_QUIT) and waits for it unless Detach() was called: the body
// usually uses its owner, so it must not outlive it silently.
class Thread {
 public:
  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body` on a new thread. False when `body` is empty, when this object
  // already runs a thread, or when the system cannot create one.
  bool Start(std::function<void()> body);

  // Sets the cooperative stop flag; the body polls StopRequested() (or
  // CurrentThreadStopRequested()).
  void RequestStop();
  bool StopRequested() const;

  // Posts to this thread's queue; false when the thread is not running.
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Posts WM_QUIT.
  bool PostQuit() { return PostMessage(WM_QUIT); }

  // Waits up to `ms` for the body to return. True when it has (or when no
  // thread was started); false when it is still running.
  bool Join(DWORD ms = INFINITE);

  // Gives up on a thread that did not end: it runs on unowned. Only for a body
  // that does not use its owner any more.
  void Detach();

  bool Running() const;
  // The thread's id for PostThreadMessage, 0 before Start.
  DWORD Id() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace plat
