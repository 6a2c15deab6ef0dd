// The base of objects that own one worker thread: the thread runs the
// object's `run` with the value given at its start. The owner starts it once
// (CreateThread) and must have it end and joined in its own destructor,
// before its members go: the base can only wait for a body that by then
// would run on a half-destroyed object.
#pragma once

#include "platform/sys/Thread.h"
#include "platform/wintypes.h"

class CoreThreadHandle {
 public:
  CoreThreadHandle() = default;
  virtual ~CoreThreadHandle();
  CoreThreadHandle(const CoreThreadHandle&) = delete;
  CoreThreadHandle& operator=(const CoreThreadHandle&) = delete;

  // The worker's body, on the worker thread.
  virtual void run(void* arg) = 0;

 protected:
  // Starts the worker, which calls run(arg). False when a worker already runs
  // or no thread could be made.
  bool CreateThread(void* arg = nullptr);
  // Waits up to `ms` for run to return; true when it has (or none was started).
  bool JoinThread(DWORD ms = INFINITE);
  bool ThreadRunning() const { return m_thread.Running(); }

 private:
  // What the thread's entry is handed: it frees it before calling run.
  struct StartRecord {
    CoreThreadHandle* self;
    void* arg;
  };
  static void ThreadEntry(StartRecord* record);

  plat::Thread m_thread;
};
