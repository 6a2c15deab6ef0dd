// The framework's one process-wide registration of the host object, the
// default bodies of the host slots and the plug-in window list.
#include "include/hostadd/IMBase.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "include/hostadd/IMWindow.h"

namespace {

std::atomic<IMBase*> g_host{nullptr};

std::mutex& WindowListLock() {
  static std::mutex lock;
  return lock;
}

// In listing order; the windows own themselves.
std::vector<IMWindow*>& WindowList() {
  static std::vector<IMWindow*> list;
  return list;
}

}  // namespace

IMBase::~IMBase() = default;

WORD IMBase::SendTextMessage(BYTE, DWORD, const char*) { return 0; }
const char* IMBase::GetServerAddress() { return ""; }
WORD IMBase::GetLoginInfoWord() { return 0; }
void IMBase::GetContactInfo(DWORD, IMContact*) {}
void IMBase::RegisterMessageHandler(WORD, HostAddin*) {}
void IMBase::AddPluginMenuItem(const char*, HostAddin*, BYTE, CBitmap*, COLORREF) {}
HostAddin* IMBase::FindPluginByClass(const char*) { return nullptr; }

IMBase* IMBase::GetIMInstance() { return g_host.load(std::memory_order_acquire); }

void IMBase::SetIMInstance(IMBase* host) { g_host.store(host, std::memory_order_release); }

std::vector<PluginWindowEntry> IMBase::GetPluginWindowList() {
  std::lock_guard<std::mutex> hold(WindowListLock());
  std::vector<PluginWindowEntry> out;
  out.reserve(WindowList().size());
  for (const IMWindow* w : WindowList()) out.push_back({w->m_name, w->m_id, w->m_hwnd});
  return out;
}

void IMBase::ListPluginWindow(IMWindow* window) {
  std::lock_guard<std::mutex> hold(WindowListLock());
  auto& list = WindowList();
  if (std::find(list.begin(), list.end(), window) == list.end()) list.push_back(window);
}

void IMBase::UnlistPluginWindow(IMWindow* window) {
  std::lock_guard<std::mutex> hold(WindowListLock());
  auto& list = WindowList();
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}
