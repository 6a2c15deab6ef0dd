// The base of an object that owns one worker thread running its Run (the P2P
// session manager is the one such object). Run polls StopRequested between
// passes of its loop.
//
// The owner calls Start and Stop from its own thread. Nothing is ever killed:
// Stop waits at most its time-out, and like every engine thread the owner
// gets rid of it with StopAndDelete, which frees only a thread that ended and
// leaks one that did not (it still runs on its object).
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "avengine/devices/Thread.h"
#include "platform/sys/Thread.h"

namespace mevo {

class CoreThreadHandle;

// What a new thread runs: handle's Run (argument) when handle is set, else
// plain (), else function (argument).
struct ThreadStartRecord {
  CoreThreadHandle* handle = nullptr;
  void (*plain)() = nullptr;
  void (*function)(void*) = nullptr;
  void* argument = nullptr;
};

// Starts `thread` on a copy of `record`; false when it cannot be started.
bool StartThreadRecord(plat::Thread& thread, const ThreadStartRecord& record);

class CoreThreadHandle {
 public:
  CoreThreadHandle() = default;
  // Asks the thread to stop and waits for it: an owner that keeps data Run
  // uses in a derived class stops first (the derived part is gone by now).
  virtual ~CoreThreadHandle();
  CoreThreadHandle(const CoreThreadHandle&) = delete;
  CoreThreadHandle& operator=(const CoreThreadHandle&) = delete;

  virtual void Run(void* argument) = 0;

  // Starts the thread on Run (argument); false when it cannot be created or
  // was started before.
  bool Start(void* argument);
  // Sets the stop flag and waits up to `timeoutMs` (INFINITE: no limit) for
  // Run to return. True when it has (or never started); false when it still
  // runs.
  bool Stop(DWORD timeoutMs = kThreadStopTimeoutMs);

  bool StopRequested() const { return m_stop.load(std::memory_order_acquire) != 0; }
  bool IsAlive() const { return m_thread.Running(); }
  DWORD ThreadId() const { return m_thread.Id(); }

 protected:
  // Called by Stop right after the flag is set, so a Run that sleeps in a
  // wait of its own can be woken to see it.
  virtual void OnStopRequested() {}

 private:
  std::atomic<uint8_t> m_stop{0};
  bool m_abandoned = false;
  plat::Thread m_thread;
};

// Stops the thread with `timeoutMs` and deletes its object when it ended; an
// object whose thread still runs is left allocated. Clears the pointer either
// way; true when the object was deleted (or was null).
bool StopAndDelete(CoreThreadHandle*& handle, int timeoutMs = kThreadStopTimeoutMs);

template <class T>
  requires std::is_base_of_v<CoreThreadHandle, T>
bool StopAndDelete(T*& handle, int timeoutMs = kThreadStopTimeoutMs) {
  CoreThreadHandle* base = handle;
  handle = nullptr;
  return StopAndDelete(base, timeoutMs);
}

}  // namespace mevo
