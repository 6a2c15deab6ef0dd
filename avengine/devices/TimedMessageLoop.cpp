#include "avengine/devices/TimedMessageLoop.h"

#include <algorithm>
#include <chrono>

#include "platform/core/Tick.h"

namespace mevo {

namespace {

// The tick at which `msg` was posted. Under the test clock the tick moves
// only when a test moves it, so the message's age in real time says nothing
// about it: the tick it is taken at stands for it.
DWORD PostedTick(const plat::ThreadMessage& msg) {
  const DWORD now = plat::TickCount();
  if (plat::TestClock::Installed()) return now;
  const auto age = std::chrono::steady_clock::now() - msg.posted;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(age).count();
  return ms <= 0 ? now : now - static_cast<DWORD>(ms);
}

}  // namespace

void RunTimedMessageLoop(CThread& thread, DWORD periodMs,
                         const std::function<void(const plat::ThreadMessage&)>& onMessage,
                         const std::function<void()>& onPeriod, const std::function<bool()>& periodHasWork) {
  // Periods are counted on the engine's tick, so a test on the test clock
  // decides when they pass.
  DWORD last = plat::TickCount();
  auto due = [&] { return plat::TickElapsed(last, plat::TickCount()) >= periodMs; };
  auto periodic = [&] {
    last = plat::TickCount();
    if (onPeriod) onPeriod();
  };
  // Hands one message on; false for WM_QUIT, which ends the loop.
  auto handle = [&](const plat::ThreadMessage& msg) {
    if (msg.message == WM_QUIT) {
      thread.SetRunning(false);
      return false;
    }
    if (onMessage) onMessage(msg);
    return true;
  };

  while (thread.IsRunning()) {
    // A period with nothing to do is not waited out: each wake of a thread
    // costs more than the check, and an idle stream would wake for nothing
    // every few milliseconds.
    const bool idle = periodHasWork && !periodHasWork();
    DWORD wait = INFINITE;
    if (!idle) {
      const DWORD elapsed = plat::TickElapsed(last, plat::TickCount());
      wait = elapsed >= periodMs ? 0 : periodMs - elapsed;
      // The test clock does not move while this thread sleeps: look again
      // soon instead of sleeping the tick's distance in real time.
      if (plat::TestClock::Installed()) wait = std::min<DWORD>(wait, 1);
    }
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg, wait);
    if (got == plat::kGetMessageTimeout) {
      if (due()) periodic();
      continue;
    }
    // Woken from idle: the quiet period the periodic work waits for starts
    // with this message, as it would had the periods run on. It starts when
    // the message was posted, which a thread on timer wakes takes only later.
    if (idle) last = PostedTick(msg);
    if (!handle(msg)) break;
    bool quit = false;
    while (!quit && plat::PeekMessage(msg, true)) quit = !handle(msg);
    if (quit) break;
    if (due()) periodic();
  }
}

}  // namespace mevo
