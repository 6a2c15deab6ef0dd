/*
 * Passes socket notices on to the listener, dropping them when there is none, and keeps the
 * registry that maps handles to sockets. Each registry function takes the one lock for itself.
 */
#include "client/core/MySocket.h"

#include <map>
#include <mutex>
#include <utility>

void CMySocket::OnReceive(int) {
  if (m_listener) m_listener->onReceive();
}

void CMySocket::OnConnect(int error) {
  if (m_listener) m_listener->onConnect(error == 0);
}

void CMySocket::OnSend(int) {
  if (m_listener) m_listener->onSend();
}

void CMySocket::OnClose(int) {
  if (m_listener) m_listener->onClose();
}

namespace {

std::mutex g_registryLock;
std::map<plat::net::SOCKET, CMySocket*> g_registry;

}  // namespace

// The key is the handle at the time of the call; a later change of m_hSocket does not move the
// entry. A handle already present keeps its old socket.
bool RegisterSocket(CMySocket* socket) {
  if (!socket || socket->m_hSocket == plat::net::INVALID_SOCKET) return false;
  std::lock_guard<std::mutex> g(g_registryLock);
  return g_registry.emplace(socket->m_hSocket, socket).second;
}

CMySocket* UnregisterSocket(plat::net::SOCKET handle) {
  std::lock_guard<std::mutex> g(g_registryLock);
  auto it = g_registry.find(handle);
  if (it == g_registry.end()) return nullptr;
  CMySocket* s = it->second;
  g_registry.erase(it);
  return s;
}

CMySocket* FindSocket(plat::net::SOCKET handle) {
  std::lock_guard<std::mutex> g(g_registryLock);
  auto it = g_registry.find(handle);
  return it == g_registry.end() ? nullptr : it->second;
}

void DeleteAllSockets() {
  std::map<plat::net::SOCKET, CMySocket*> all;
  {
    std::lock_guard<std::mutex> g(g_registryLock);
    // Swapping empties the registry in one step, so no lookup can find a socket that is about to
    // be deleted.
    all.swap(g_registry);
  }
  // Deleted outside the lock: a socket's destructor may reach its listener.
  for (auto& [handle, socket] : all) delete socket;
}
