// The lock of the host's list of plug-in windows, shared by the list itself
// (IMBase) and the windows that change their entry (IMWindow).
#pragma once

#include <mutex>

namespace hostadd_internal {
std::mutex& PluginWindowListLock();
}
