#include "libs/chatroom/ConnectionManager.h"

#include <algorithm>
#include <mutex>

namespace {
// The first use may come from a channel's receive thread as well as from the
// UI thread.
std::mutex g_instanceMutex;
ConnectionManager* _instance = nullptr;
}  // namespace

ConnectionManager* ConnectionManager::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (!_instance) _instance = new ConnectionManager();
  return _instance;
}

void ConnectionManager::realse() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  _instance = nullptr;
}

ConnectionManager::ConnectionManager() = default;
ConnectionManager::~ConnectionManager() = default;

int ConnectionManager::RegistListen(IChatConnectionListen* listener) {
  if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(listener);
  return 1;
}

int ConnectionManager::UnRegistListen(IChatConnectionListen* listener) {
  auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (it == m_listeners.end()) return -1;
  m_listeners.erase(it);
  return 1;
}

int ConnectionManager::UnRegistAllListen() {
  m_listeners.clear();
  return 1;
}
