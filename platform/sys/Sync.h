// Synchronisation objects with the semantics the system was written against:
// recursive critical sections, events, a recursive mutex with a timed lock,
// counting semaphores, a mutex shared between processes, and waits that return
// WAIT_OBJECT_0 / WAIT_TIMEOUT. Every object may be used from any thread; the
// owner creates and deletes it. Misuse (unlocking what this thread does not hold,
// releasing past the maximum) reports failure instead of corrupting state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif

namespace plat {

// Suspends the calling thread for `ms` milliseconds (0 yields).
void Sleep(DWORD ms);

// A recursive lock, taken again by the thread that holds it without blocking.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Lock();
  bool TryLock();
  // False (and nothing changes) when the calling thread does not hold it.
  bool Unlock();
  bool HeldByCurrentThread() const;

  // For std::lock_guard and friends.
  void lock() { Lock(); }
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex m_mutex;
  std::atomic<uint64_t> m_owner{0};  // thread key of the holder, 0 when free
  unsigned m_depth = 0;              // only touched by the holder
};

// Holds a lock for a scope: works with CriticalSection, TimedMutex and NamedMutex.
template <class L>
class ScopedLock {
 public:
  explicit ScopedLock(L& lock) : m_lock(lock) { m_lock.Lock(); }
  ~ScopedLock() { m_lock.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  L& m_lock;
};

// An event: manual reset stays signalled until Reset(); auto reset releases one
// waiter and clears itself.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initialState = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // WAIT_OBJECT_0 when signalled within `ms` (INFINITE waits for ever),
  // WAIT_TIMEOUT otherwise.
  DWORD Wait(DWORD ms = INFINITE);

 private:
  const bool m_manual;
  bool m_signalled;
  mutable std::mutex m_mutex;
  std::condition_variable m_cond;
};

// A recursive mutex owned by a thread, with a lock that gives up after `ms`.
class TimedMutex {
 public:
  TimedMutex() = default;
  TimedMutex(const TimedMutex&) = delete;
  TimedMutex& operator=(const TimedMutex&) = delete;

  // True when held (again) by the calling thread within `ms`.
  bool Lock(DWORD ms = INFINITE);
  bool TryLock() { return Lock(0); }
  // False when the calling thread does not hold it.
  bool Unlock();
  bool HeldByCurrentThread() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cond;
  uint64_t m_owner = 0;
  unsigned m_depth = 0;
};

// A counting semaphore between 0 and a maximum.
class Semaphore {
 public:
  // Invalid (IsValid() false, every call fails) unless
  // 0 <= initialCount <= maximumCount and maximumCount > 0.
  Semaphore(LONG initialCount, LONG maximumCount);
  bool IsValid() const { return m_max > 0; }
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds `count`; false (and no change) when count <= 0 or the maximum would be
  // passed. `previous` receives the count before the call when given.
  bool Release(LONG count = 1, LONG* previous = nullptr);
  // WAIT_OBJECT_0 after taking one unit within `ms`, WAIT_TIMEOUT otherwise,
  // WAIT_FAILED when invalid.
  DWORD Wait(DWORD ms = INFINITE);
  LONG Count() const;

 private:
  LONG m_count;
  LONG m_max;
  mutable std::mutex m_mutex;
  std::condition_variable m_cond;
};

// A mutex shared by every process of the same user that opens the same name.
// Owned by a thread and recursive for it, as a Windows named mutex. Lives in
// a POSIX shared-memory object (mode 0600, per-user name) holding a robust
// process-shared mutex, so when a holder thread or process dies the next locker
// gets it with WAIT_ABANDONED instead of waiting for ever.
// Limits: the shared-memory object outlives the processes (it is tiny and is
// reused by the next run); ownership passes only to a locker, nobody is woken
// merely because the holder died; an object of the same name owned by another
// user is refused.
class NamedMutex {
 public:
  // `name` is the mutex's name as its users agree on it (GBK, any bytes but
  // NUL). Check IsValid().
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool IsValid() const { return m_shared != nullptr; }

  // WAIT_OBJECT_0 when held within `ms`, WAIT_ABANDONED when held after its
  // previous holder died while holding it, WAIT_TIMEOUT when not held in time,
  // WAIT_FAILED when the object could not be opened.
  DWORD Lock(DWORD ms = INFINITE);
  // False when the calling thread does not hold it.
  bool Unlock();

  // The POSIX shared-memory name used for `name` by the current user (empty
  // for an empty name or one holding NUL).
  static std::string SystemName(std::string_view name);

  // Removes the name from the system, so the next opener creates a fresh
  // object; processes that have it open keep theirs. For tests and clean-up.
  static bool Remove(std::string_view name);

  struct Shared;  // the shared-memory layout, private to the implementation

 private:
  Shared* m_shared = nullptr;
};

}  // namespace plat

// The Windows name for the sleep, which the callers use.
inline void Sleep(DWORD ms) { plat::Sleep(ms); }
