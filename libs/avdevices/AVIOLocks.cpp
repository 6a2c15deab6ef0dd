#include "libs/avdevices/AVIOLocks.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIOHost.h"

namespace avio {

NamedMutex* OpenNamedLock(const char* name) {
  static std::mutex guard;
  static auto* locks = new std::map<std::string, std::unique_ptr<NamedMutex>>;
  std::lock_guard<std::mutex> hold(guard);
  auto& slot = (*locks)[name ? name : ""];
  if (!slot) slot = std::make_unique<NamedMutex>();
  return slot.get();
}

}  // namespace avio

namespace {
std::atomic<IAVIOHost*> g_host{nullptr};

// The client's host services answer the device settings when nothing else is
// bound; the host is looked up on every call, as it may come and go.
class HostServicesAVIOHost : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    IMBase* host = IMBase::GetIMInstance();
    if (host == nullptr || key == nullptr) return 0;
    return host->GetConfigInt(key, value) ? 1 : 0;
  }
};
}  // namespace

void SetAVIOHost(IAVIOHost* host) { g_host = host; }

IAVIOHost* GetAVIOHost() {
  if (IAVIOHost* bound = g_host.load()) return bound;
  if (IMBase::GetIMInstance() == nullptr) return nullptr;
  static HostServicesAVIOHost services;
  return &services;
}

namespace avio {

void SetThreadPriority(ThreadPriority priority) {
  int nice = 0;
  switch (priority) {
    case ThreadPriority::kNormal:
      return;
    case ThreadPriority::kHighest:
      nice = -5;
      break;
    case ThreadPriority::kTimeCritical:
      nice = -10;
      break;
  }
  // Per thread on Linux; an unprivileged process is refused and stays normal.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
}

}  // namespace avio
