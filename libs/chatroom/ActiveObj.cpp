#include "libs/chatroom/ActiveObj.h"

#include <cstring>

#include "platform/sys/Sync.h"

namespace {
constexpr int kStartTries = 4;
constexpr DWORD kStartRetryMs = 10;
}  // namespace

CActiveObj::CActiveObj() = default;

CActiveObj::~CActiveObj() {
  // A subclass's Stop has normally ended the thread already; this only makes
  // sure nothing runs on once the object is gone.
  m_stop.store(true);
  if (OnOwnThread())
    m_thread.Detach();
  else
    m_thread.Join();
}

void CActiveObj::Run() {}

bool CActiveObj::OnOwnThread() const {
  return m_thread.Running() && m_thread.Id() == plat::GetCurrentThreadId();
}

int CActiveObj::Start(const char* name) {
  m_stop.store(false);
  bool started = false;
  for (int i = 0; i < kStartTries && !started; ++i) {
    if (i > 0) plat::Sleep(kStartRetryMs);
    started = m_thread.Start([this] { Run(); });
  }
  if (!started) return -1;
  const char* text = name ? name : "";
  if (std::strlen(text) >= static_cast<size_t>(NAME_SIZE)) text = "active obj";
  std::strncpy(m_name, text, NAME_SIZE - 1);
  m_name[NAME_SIZE - 1] = '\0';
  return 1;
}

int CActiveObj::Stop() {
  m_stop.store(true);
  // The thread cannot wait for itself: asked from inside its own body it is
  // let go and ends when the body returns.
  if (OnOwnThread())
    m_thread.Detach();
  else
    m_thread.Join();
  return 1;
}
