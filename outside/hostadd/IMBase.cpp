// The framework's one process-wide registration of the host object.
#include "include/hostadd/IMBase.h"

#include <atomic>

namespace {
std::atomic<IMBase*> g_host{nullptr};
}  // namespace

IMBase::~IMBase() = default;

IMBase* IMBase::GetIMInstance() { return g_host.load(std::memory_order_acquire); }

void IMBase::SetIMInstance(IMBase* host) { g_host.store(host, std::memory_order_release); }
