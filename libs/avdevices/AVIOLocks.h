// The device library's named locks. Each name is one recursive lock of this
// process: every object that asks for the same name shares it, other
// processes never do. Order: a ring's "token" only inside "SoundInToken" or
// "SoundOutToken"; "VideoInputBase" alone or inside "VideoInToken"; no other
// two of them held together.
#pragma once

#include <mutex>

namespace avio {

using NamedMutex = std::recursive_timed_mutex;

// The lock of `name`, made on first use and kept for the life of the process.
NamedMutex* OpenNamedLock(const char* name);

// Holds a lock for a scope; waits without a time-out.
class LockHold {
 public:
  explicit LockHold(void* mutex) : m_mutex(static_cast<NamedMutex*>(mutex)) { m_mutex->lock(); }
  ~LockHold() { m_mutex->unlock(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;

 private:
  NamedMutex* m_mutex;
};

// Priorities the device threads ask for: capture above normal, playback and
// the session mixer above that. Where the system refuses, the thread stays
// at normal priority.
enum class ThreadPriority { kNormal, kHighest, kTimeCritical };
void SetThreadPriority(ThreadPriority priority);

}  // namespace avio
