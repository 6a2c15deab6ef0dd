#include "libs/udpchannel/GenTimer.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/core/Tick.h"

GenTimer::GenTimer(ITimerHandler* handler, int granularity)
    : m_handler(handler), m_granularity(granularity > 0 ? static_cast<unsigned int>(granularity) : 1u) {}

GenTimer::~GenTimer() { Stop(); }

bool GenTimer::Start() {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_thread.Running()) return false;
  // Set before the thread exists, so a Stop that follows at once is never
  // overtaken by the thread setting it.
  m_run = true;
  if (!m_thread.Start([this] { TimerProc(); })) {
    m_run = false;
    return false;
  }
  return true;
}

void GenTimer::SetTimer(unsigned int id, unsigned int ms) {
  std::lock_guard<std::mutex> g(m_lock);
  Timer& t = m_timers[id];
  t.interval = ms;
  t.start = GetTickCount();
  t.generation = m_nextGeneration++;
}

void GenTimer::KillTimer(unsigned int id) {
  std::lock_guard<std::mutex> g(m_lock);
  m_timers.erase(id);
}

void GenTimer::Stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_run && !m_thread.Running()) return;
    m_run = false;
  }
  m_wake.notify_all();
  // The thread uses this object, so it is waited for, however long a handler
  // call takes; nothing is ended by force.
  for (int i = 0; i < 5; ++i)
    if (m_thread.Join(m_granularity)) return;
  m_thread.Join(INFINITE);
}

void GenTimer::TimerProc() {
  std::unique_lock<std::mutex> lock(m_lock);
  while (m_run) {
    // One consistent view of the table and of the time for the whole pass;
    // timers set meanwhile wait for the next pass.
    const DWORD now = GetTickCount();
    std::vector<std::pair<unsigned int, Timer>> due;
    for (const auto& [id, t] : m_timers)
      if (static_cast<DWORD>(now - t.start) > t.interval) due.emplace_back(id, t);

    for (const auto& [id, t] : due) {
      auto it = m_timers.find(id);
      // Killed or set anew by an earlier call of this pass.
      if (it == m_timers.end() || it->second.generation != t.generation) continue;
      lock.unlock();
      bool failed = false;
      try {
        m_handler->OnTimer(id);
      } catch (...) {
        failed = true;
      }
      lock.lock();
      // A failing call ends the pass at once: its timer keeps its old start
      // tick, so it is due again in the next pass.
      if (failed) break;
      it = m_timers.find(id);
      // The next period counts from the tick the call was due at, not from
      // the call's end: time that passes during a call (a slow send, a clock
      // moved meanwhile) must not push the next call a period further.
      if (it != m_timers.end() && it->second.generation == t.generation) it->second.start = now;
      if (!m_run) break;
    }
    m_wake.wait_for(lock, std::chrono::milliseconds(m_granularity), [this] { return !m_run; });
  }
}
