#include "avengine/devices/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace mevo {
namespace {

constexpr int kStopPollMs = 10;

// Best effort: a thread of raised priority gets a lower nice value when the
// process may have one; a refusal leaves the thread as it is.
void ApplyPriority(int priority) {
  if (priority == 0) return;
  const int nice = -5 * priority;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
}

}  // namespace

CThread::CThread(int priority) : m_priority(priority) {}

CThread::~CThread() = default;

bool CThread::Start() {
  if (!m_notStarted) return true;
  m_notStarted = false;
  m_suspended = false;
  // Raised here rather than by the new thread, so a Stop that comes before
  // the thread has run cannot have its cleared flag set again behind it.
  SetRunning(true);
  const bool ok = m_thread.Start([this] { ThreadProc(this); });
  m_threadId = ok ? m_thread.Id() : 0;
  if (!ok) SetRunning(false);
  return ok;
}

bool CThread::StartAndWait() {
  const bool ok = Start();
  if (ok) m_started.Wait(INFINITE);
  return ok;
}

void CThread::ThreadProc(CThread* self) {
  ApplyPriority(self->m_priority);
  self->m_started.Set();
  self->OnInit();
  self->Run();
  self->m_exitCode.store(self->OnExit(), std::memory_order_release);
}

bool CThread::Stop(int timeoutMs) {
  const int polls = (timeoutMs < kStopPollMs ? kStopPollMs : timeoutMs) / kStopPollMs;
  SetRunning(false);
  if (m_abandoned) return false;
  // The thread asking itself to stop cannot wait for its own end: it ends
  // when its Run sees the cleared flag, and its object stays. The platform
  // thread's id is known before the body runs; m_threadId may not be set yet
  // when the body asks at once.
  if (m_thread.Id() != 0 && m_thread.Id() == plat::GetCurrentThreadId()) return false;
  int count = 0;
  while (m_thread.Running()) {
    plat::PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
    if (m_thread.Join(kStopPollMs)) break;
    if (++count >= polls) {
      std::fprintf(stderr, "CThread: thread %u did not stop within %d ms and is abandoned\n",
                   static_cast<unsigned>(m_threadId), timeoutMs);
      m_thread.Detach();
      m_abandoned = true;
      return false;
    }
  }
  m_thread.Join(INFINITE);  // the body has returned: reaps the thread
  return true;
}

bool CThread::Suspend() { return false; }

bool StopAndDelete(CThread*& thread, int timeoutMs) {
  CThread* t = thread;
  thread = nullptr;
  if (!t) return true;
  if (!t->Stop(timeoutMs)) return false;  // still running on its object: kept
  delete t;
  return true;
}

}  // namespace mevo
