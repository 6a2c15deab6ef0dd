#include "avengine/devices/TimedMessageLoop.h"

#include <chrono>

namespace mevo {

void RunTimedMessageLoop(CThread& thread, DWORD periodMs,
                         const std::function<void(const plat::ThreadMessage&)>& onMessage,
                         const std::function<void()>& onPeriod, const std::function<bool()>& periodHasWork) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(periodMs);
  auto last = Clock::now();
  auto periodic = [&] {
    last = Clock::now();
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
      const auto elapsed = Clock::now() - last;
      const auto left = elapsed >= period ? Clock::duration::zero() : period - elapsed;
      wait = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
    }
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg, wait);
    if (got == plat::kGetMessageTimeout) {
      periodic();
      continue;
    }
    // Woken from idle: the quiet period the periodic work waits for starts
    // with this message, as it would had the periods run on. It starts when
    // the message was posted, which a thread on timer wakes takes only later.
    if (idle) last = msg.posted;
    if (!handle(msg)) break;
    bool quit = false;
    while (!quit && plat::PeekMessage(msg, true)) quit = !handle(msg);
    if (quit) break;
    if (Clock::now() - last >= period) periodic();
  }
}

}  // namespace mevo
