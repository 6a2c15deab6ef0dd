// Waiting for a condition with a bounded time-out, instead of a fixed sleep.
// While waiting on the UI thread, Qt events keep flowing so posted messages and
// timers are delivered.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
#define TALVO_WAITS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVO_WAITS_SANITIZED 1
#endif
#endif

// How many times longer a wait may last in this build: under the sanitizer
// whole programs (the client with its plug-ins and web views) run several
// times slower, and a wait that passes returns at once whatever its bound.
constexpr int kWaitScale =
#ifdef TALVO_WAITS_SANITIZED
    4;
#else
    1;
#endif

namespace detail {
inline bool PollUntil(const std::function<bool()>& cond, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const bool uiThread = QCoreApplication::instance() &&
                        QThread::currentThread() == QCoreApplication::instance()->thread();
  while (true) {
    if (uiThread) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
}  // namespace detail

// Polls `cond` until it holds or `timeoutMs` (times kWaitScale) passes;
// returns whether it held. The default bound is generous: programs started
// under the sanitizer on a busy machine can take seconds to answer, and a
// passing wait returns at once.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 15000) {
  return detail::PollUntil(cond, timeoutMs * kWaitScale);
}

// Keeps the event loop running for `ms` (not scaled), for asserting that
// something does NOT happen within a window (use sparingly; prefer WaitFor).
inline void PumpFor(int ms) {
  detail::PollUntil([] { return false; }, ms);
}

}  // namespace testing_support
