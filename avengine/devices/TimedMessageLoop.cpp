#include "avengine/devices/TimedMessageLoop.h"

#include <chrono>

namespace mevo {

void RunTimedMessageLoop(CThread& thread, DWORD periodMs,
                         const std::function<void(const plat::ThreadMessage&)>& onMessage,
                         const std::function<void()>& onPeriod) {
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
    const auto elapsed = Clock::now() - last;
    const auto left =
        elapsed >= period ? Clock::duration::zero() : period - elapsed;
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(
        msg, static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    if (got == plat::kGetMessageTimeout) {
      periodic();
      continue;
    }
    if (!handle(msg)) break;
    bool quit = false;
    while (!quit && plat::PeekMessage(msg, true)) quit = !handle(msg);
    if (quit) break;
    if (Clock::now() - last >= period) periodic();
  }
}

}  // namespace mevo
