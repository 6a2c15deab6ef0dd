#include "platform/media/PacedStream.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/Tick.h"

namespace plat::media {

void PacedStream::Restart(DWORD tick) {
  m_running = true;
  m_base = tick;
  m_moved = 0;
}

long PacedStream::Transfer(BYTE* data, size_t bytes, DWORD waitMs) {
  const size_t block = m_format.BlockAlign();
  const size_t wanted = bytes / block;
  if (wanted == 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const DWORD now = plat::TickCount();
    if (!m_running) Restart(now);
    DWORD elapsed = plat::TickElapsed(m_base, now);
    // Moves the base on every minute so that the tick's wrap never matters.
    if (elapsed >= 60000) {
      const unsigned long long minute = 60ull * m_format.rate;
      m_base += 60000;
      m_moved = m_moved > minute ? m_moved - minute : 0;
      elapsed -= 60000;
    }
    const unsigned long long due = static_cast<unsigned long long>(elapsed) * m_format.rate / 1000;
    if (due > m_moved) {
      const size_t frames = due - m_moved < wanted ? static_cast<size_t>(due - m_moved) : wanted;
      if (!Move(data, frames)) return -1;
      m_moved += frames;
      return static_cast<long>(frames * block);
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // Nothing is due yet: sleep until all that was asked for is, rather than
    // waking every millisecond to move a few frames (each wake of a thread
    // costs more CPU than the move). The tick counts whole milliseconds of
    // the steady clock, so the wake goes to the very millisecond at which it
    // is due: a nap measured from now would wake a fraction too early, find
    // a few frames short and sleep again. Under the test clock time moves in
    // jumps: look again soon.
    if (plat::TestClock::Installed() || m_format.rate == 0) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(1), left));
      continue;
    }
    using Ms = std::chrono::milliseconds;
    const auto steadyNow = std::chrono::steady_clock::now();
    const long long nowMs = std::chrono::duration_cast<Ms>(steadyNow.time_since_epoch()).count();
    const long long baseMs = nowMs - plat::TickElapsed(m_base, static_cast<DWORD>(static_cast<unsigned long long>(nowMs)));
    const unsigned long long needMs = ((m_moved + wanted) * 1000 + m_format.rate - 1) / m_format.rate;
    const std::chrono::steady_clock::time_point wakeAt{Ms(baseMs + static_cast<long long>(needMs))};
    std::this_thread::sleep_until(std::min(wakeAt, deadline));
  }
}

}  // namespace plat::media
