#include "avengine/session/CoreThread.h"

#include <cstdio>

namespace mevo {

bool StartThreadRecord(plat::Thread& thread, const ThreadStartRecord& record) {
  return thread.Start([record] {
    if (record.handle) record.handle->Run(record.argument);
    else if (record.plain) record.plain();
    else if (record.function) record.function(record.argument);
  });
}

// The platform thread's own destructor then waits for the body: even a thread
// abandoned by Stop must not outlive the object it runs on.
CoreThreadHandle::~CoreThreadHandle() { m_stop.store(1, std::memory_order_release); }

bool CoreThreadHandle::Start(void* argument) {
  ThreadStartRecord record;
  record.handle = this;
  record.argument = argument;
  return StartThreadRecord(m_thread, record);
}

bool CoreThreadHandle::Stop(DWORD timeoutMs) {
  m_stop.store(1, std::memory_order_release);
  OnStopRequested();
  if (m_abandoned) return false;
  // The thread cannot wait for its own end.
  if (m_thread.Running() && m_thread.Id() == plat::GetCurrentThreadId()) return false;
  if (m_thread.Join(timeoutMs)) return true;
  std::fprintf(stderr, "CoreThreadHandle: thread %u did not stop within %u ms and is abandoned\n",
               static_cast<unsigned>(m_thread.Id()), static_cast<unsigned>(timeoutMs));
  m_abandoned = true;
  return false;
}

bool StopAndDelete(CoreThreadHandle*& handle, int timeoutMs) {
  CoreThreadHandle* h = handle;
  handle = nullptr;
  if (!h) return true;
  if (!h->Stop(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs))) return false;
  delete h;
  return true;
}

}  // namespace mevo
