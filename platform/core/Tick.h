// The millisecond tick and the calendar time, both replaceable by a test clock.
// The tick is a u32 that wraps after about 49.7 days exactly like the one the
// protocols were written against; elapsed time is always computed as
// `now - then` in u32 arithmetic, which stays right across the wrap.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/wintypes.h"

namespace plat {

// Milliseconds since an arbitrary start; wraps from 0xFFFFFFFF to 0.
DWORD TickCount();

// Seconds since the epoch, like time(nullptr).
std::time_t Now();

// Elapsed milliseconds from `then` to `now`, correct across one wrap.
inline DWORD TickElapsed(DWORD then, DWORD now) { return now - then; }

// A clock tests drive by hand. While installed, TickCount() and Now() return
// its values in every thread of the process.
class TestClock {
 public:
  static void Install(DWORD tick = 0, std::time_t now = 1700000000);
  static void Uninstall();
  static bool Installed();
  static void SetTick(DWORD tick);
  static void Advance(DWORD ms);  // also advances Now() by whole seconds passed
  static void SetNow(std::time_t now);
};

// Something that waits for a time computed from the tick (a worker sleeping
// until its next timer is due) and must look at the clock again whenever a
// test moves it; otherwise a test that advances the clock would still wait in
// real time. Watchers are called on the thread that moved the clock, after the
// move, one at a time; the call must be short and must not watch or unwatch.
class TickWatcher {
 public:
  virtual void OnTestClockMoved() = 0;

 protected:
  ~TickWatcher() = default;
};

// Adds or removes a watcher. After UnwatchTestClock returns, the watcher is
// not being called and will not be called again.
void WatchTestClock(TickWatcher* watcher);
void UnwatchTestClock(TickWatcher* watcher);

// Installs the test clock for a scope.
class ScopedTestClock {
 public:
  explicit ScopedTestClock(DWORD tick = 0, std::time_t now = 1700000000) { TestClock::Install(tick, now); }
  ~ScopedTestClock() { TestClock::Uninstall(); }
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;
};

}  // namespace plat

// The Windows name for the tick, which the callers use.
inline DWORD GetTickCount() { return plat::TickCount(); }
