/*
 * Keeps one heap-allocated connection per room id and owns it from creation until
 * DestroyConnection closes and deletes it. One mutex guards the singleton pointer and another the
 * room map; neither is recursive, so code holding the map lock must not call back into a method
 * that takes it. Teardown, including the destructor's, goes through ClearConnections and
 * DestroyConnection, which unlink a room before closing it.
 */
#include "libs/chatroom/ConnectionManager.h"

#include <algorithm>
#include <new>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ChatConnection10.h"
#include "libs/chatroom/ChatConnection100.h"

namespace {
// The first use may come from a channel's receive thread as well as from the
// UI thread.
std::mutex g_instanceMutex;
ConnectionManager* _instance = nullptr;

// A failed allocation gives null, like an unknown type, instead of throwing.
ChatConnection* MakeConnection(DWORD roomId, WORD roomType) {
  switch (roomType) {
    case 1: return new (std::nothrow) CChatConnection10(roomId);
    case 2: return new (std::nothrow) CChatConnection100(roomId);
    default: return nullptr;
  }
}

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

ConnectionManager::~ConnectionManager() { ClearConnections(); }

void ConnectionManager::ChangeServer(DWORD /*address*/, WORD /*port*/) {}

std::string ConnectionManager::GetCurServer() { return std::string(); }

ChatConnection* ConnectionManager::CreateNewConnection(DWORD roomId, WORD roomType) {
  if (roomType != 1 && roomType != 2) return nullptr;
  // Held from the lookup through the insertion, so two threads asking for the same room cannot
  // both make a connection.
  std::lock_guard<std::mutex> lock(m_mapLock);
  auto found = m_connections.find(roomId);
  if (found != m_connections.end())
    return found->second.roomType == roomType ? found->second.connection : nullptr;
  ChatConnection* connection = MakeConnection(roomId, roomType);
  // Nothing is entered on failure, so a later call for the room can try again.
  if (connection) m_connections[roomId] = Entry{connection, roomType};
  return connection;
}

// The lock covers the lookup only; the manager still owns the returned pointer, which
// DestroyConnection invalidates.
ChatConnection* ConnectionManager::GetConnetion(DWORD roomId) {
  std::lock_guard<std::mutex> lock(m_mapLock);
  auto found = m_connections.find(roomId);
  return found == m_connections.end() ? nullptr : found->second.connection;
}

size_t ConnectionManager::GetConnectionCount() {
  std::lock_guard<std::mutex> lock(m_mapLock);
  return m_connections.size();
}

bool ConnectionManager::DestroyConnection(DWORD roomId) {
  ChatConnection* connection = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    auto found = m_connections.find(roomId);
    if (found == m_connections.end()) return false;
    connection = found->second.connection;
    // Unlinking first means lookups during Close no longer find the room, and of two callers
    // destroying it only one reaches the delete.
    m_connections.erase(found);
  }
  // Outside the map lock: the logout reports to the listeners, and they may
  // look rooms up.
  connection->Close();
  delete connection;
  return true;
}

void ConnectionManager::ClearConnections() {
  while (true) {
    DWORD roomId;
    {
      // Released before DestroyConnection, which locks the same mutex. Rereading the first key
      // each pass keeps no iterator across the erasure: with rooms 5 and 9, it destroys 5, then 9,
      // then finds the map empty.
      std::lock_guard<std::mutex> lock(m_mapLock);
      if (m_connections.empty()) return;
      roomId = m_connections.begin()->first;
    }
    DestroyConnection(roomId);
  }
}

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
