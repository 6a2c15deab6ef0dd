/*
 * Runs the callback on a thread that sleeps until absolute times on the monotonic clock, each one
 * period after the last, until Kill sets a flag and joins it.
 */
#include "platform/sys/RoomMediaTimer.h"

#include <time.h>

#include <cerrno>
#include <system_error>

namespace plat {

namespace {

void AddMs(timespec& t, unsigned ms) {
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  t.tv_sec += ms / 1000;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
}

}  // namespace

bool CRoomMediaTimer::Start(unsigned periodMs, std::function<void()> tick) {
  if (periodMs == 0 || !tick) return false;
  Kill();
  m_stop = false;
  try {
    m_thread = std::thread([this, periodMs, tick = std::move(tick)] {
      timespec next{};
      clock_gettime(CLOCK_MONOTONIC, &next);
      while (!m_stop) {
        AddMs(next, periodMs);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        if (m_stop) break;
        tick();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CRoomMediaTimer::Kill() {
  if (!m_thread.joinable()) return;
  // The thread sees the flag when its current sleep or tick ends, so the join can take up to a
  // whole period.
  m_stop = true;
  m_thread.join();
}

}  // namespace plat
