/*
 * Builds thread locks, an event and a semaphore that report misuse through their return values.
 * CriticalSection wraps a recursive mutex and notes its holder. The event, TimedMutex and the
 * semaphore keep plain state under a mutex and sleep on a condition variable through WaitUntil. A
 * notifier changes that state before it wakes anyone, so a waiter that arrives late still finds
 * it.
 */
#include "platform/sys/Sync.h"

#include <chrono>
#include <thread>

#include "platform/sys/Thread.h"
#include "platform/sys/WaitService.h"

namespace plat {
namespace {

// Waits on `cond` until `ready` holds; INFINITE never gives up. On the
// windows' thread the wait keeps serving sent messages (WaitService.h).
template <class Pred>
bool WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, DWORD ms, Pred ready) {
  return WaitServed(cond, lock, ms, ready);
}

}  // namespace

void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // INFINITE is a marker and not a duration; slept as milliseconds it would end after about 49
  // days.
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- CriticalSection ----

void CriticalSection::Lock() {
  m_mutex.lock();
  m_owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  ++m_depth;
}

bool CriticalSection::TryLock() {
  if (!m_mutex.try_lock()) return false;
  m_owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
  ++m_depth;
  return true;
}

bool CriticalSection::Unlock() {
  if (!HeldByCurrentThread()) return false;
  // Cleared while the mutex is still held; once it is free the next holder may have stored its own
  // id, which a later clear would wipe out.
  if (--m_depth == 0) m_owner.store(0, std::memory_order_relaxed);
  m_mutex.unlock();
  return true;
}

bool CriticalSection::HeldByCurrentThread() const {
  // Only the holder can have stored its own id, so a relaxed read is enough to
  // answer "is it me".
  return m_owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

// ---- Event ----

Event::Event(bool manualReset, bool initialState) : m_manual(manualReset), m_signalled(initialState) {}

void Event::Set() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = true;
  if (m_manual)
    m_cond.notify_all();
  else
    m_cond.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_signalled;
}

DWORD Event::Wait(DWORD ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!WaitUntil(m_cond, lock, ms, [this] { return m_signalled; })) return WAIT_TIMEOUT;
  // Still under the mutex, so one Set lets one waiter through. The signal is a flag and not a
  // count: two Sets before a wait release one waiter.
  if (!m_manual) m_signalled = false;
  return WAIT_OBJECT_0;
}

// ---- TimedMutex ----

bool TimedMutex::Lock(DWORD ms) {
  const uint64_t me = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  // The holder only goes deeper, and needs as many Unlocks before m_owner returns to 0.
  if (m_owner == me) {
    ++m_depth;
    return true;
  }
  if (!WaitUntil(m_cond, lock, ms, [this] { return m_owner == 0; })) return false;
  m_owner = me;
  m_depth = 1;
  return true;
}

bool TimedMutex::Unlock() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_owner != GetCurrentThreadId()) return false;
  if (--m_depth == 0) {
    m_owner = 0;
    m_cond.notify_one();
  }
  return true;
}

bool TimedMutex::HeldByCurrentThread() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_owner == GetCurrentThreadId();
}

// ---- Semaphore ----

Semaphore::Semaphore(LONG initialCount, LONG maximumCount)
    : m_count(initialCount), m_max(maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    m_count = 0;
    m_max = 0;
  }
}

bool Semaphore::Release(LONG count, LONG* previous) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (previous) *previous = m_count;
  // Compares with the room left, because m_count + count could overflow: at a count of 3 and a
  // maximum of 5, adding 2 passes and 3 fails.
  if (!IsValid() || count <= 0 || count > m_max - m_count) return false;
  m_count += count;
  if (count == 1)
    m_cond.notify_one();
  else
    m_cond.notify_all();
  return true;
}

DWORD Semaphore::Wait(DWORD ms) {
  if (!IsValid()) return WAIT_FAILED;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!WaitUntil(m_cond, lock, ms, [this] { return m_count > 0; })) return WAIT_TIMEOUT;
  --m_count;
  return WAIT_OBJECT_0;
}

LONG Semaphore::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

}  // namespace plat
