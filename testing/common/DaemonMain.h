// What the server doubles' small programs share: strict number arguments, and
// running until SIGINT/SIGTERM or until the double has been idle long enough,
// so a forgotten double never lingers.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

namespace testing_support {

// Reads a whole decimal argument within [low, high]; false for anything else.
inline bool ReadNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || end == text || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

namespace detail {
inline volatile std::sig_atomic_t g_daemonStop = 0;
inline void OnDaemonSignal(int) { g_daemonStop = 1; }
}  // namespace detail

// Blocks until a stop signal arrives or `lastActivity()` lies more than
// `idleSeconds` in the past.
inline void RunUntilStoppedOrIdle(const std::function<std::chrono::steady_clock::time_point()>& lastActivity,
                                  long idleSeconds) {
  std::signal(SIGINT, detail::OnDaemonSignal);
  std::signal(SIGTERM, detail::OnDaemonSignal);
  while (!detail::g_daemonStop &&
         std::chrono::steady_clock::now() - lastActivity() < std::chrono::seconds(idleSeconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace testing_support
