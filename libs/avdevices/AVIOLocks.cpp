#include "libs/avdevices/AVIOLocks.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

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
}

void SetAVIOHost(IAVIOHost* host) { g_host = host; }
IAVIOHost* GetAVIOHost() { return g_host.load(); }
