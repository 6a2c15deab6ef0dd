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

// Polls `cond` until it holds or `timeoutMs` passes; returns whether it held.
// The default bound is generous: programs started under the sanitizer on a busy
// machine can take seconds to answer, and a passing wait returns at once.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 15000) {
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

// Keeps the event loop running for `ms`, for asserting that something does NOT
// happen within a window (use sparingly; prefer WaitFor).
inline void PumpFor(int ms) {
  WaitFor([] { return false; }, ms);
}

}  // namespace testing_support
