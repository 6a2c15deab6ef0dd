// ConnectionManager: the process-wide registry of room connections (one per
// room id, made for the room's type) and of room listeners.
//
// The client's UI thread creates, opens and destroys connections; the room
// plug-in's threads look them up, so the map has a lock. Listeners are
// registered on the UI thread before any connection is opened and stay
// registered while connections exist; connections read the array from their
// threads without a lock.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class ChatConnection;
class IChatConnectionListen;

class ConnectionManager {
 public:
  // The one manager, made on first use.
  static ConnectionManager* Instance();
  // Forgets the manager without deleting it; the next Instance makes a new one.
  static void realse();

  // Does nothing: the chat-room server is chosen per connection.
  virtual void ChangeServer(DWORD address, WORD port);
  virtual std::string GetCurServer();
  // Destroys every connection.
  virtual ~ConnectionManager();

  // A connection of the room's type (1 or 2), entered under the room id; null
  // for another type. A room that already has one keeps it: the same
  // connection comes back when the type matches, null when it does not, and
  // nothing new is made.
  ChatConnection* CreateNewConnection(DWORD roomId, WORD roomType);
  ChatConnection* GetConnetion(DWORD roomId);
  // Logs out (when in the room), stops and deletes the room's connection.
  // False when the room has none.
  bool DestroyConnection(DWORD roomId);
  void ClearConnections();
  size_t GetConnectionCount();

  // Appends a listener unless it is null or already there. 1.
  int RegistListen(IChatConnectionListen* listener);
  // 1 when found and removed, -1 otherwise.
  int UnRegistListen(IChatConnectionListen* listener);
  int UnRegistAllListen();
  // A copy of the listeners, in registration order.
  std::vector<IChatConnectionListen*> GetListenArray() const { return m_listeners; }

 protected:
  ConnectionManager();

 private:
  struct Entry {
    ChatConnection* connection = nullptr;
    WORD roomType = 0;
  };

  std::mutex m_mapLock;
  std::map<DWORD, Entry> m_connections;
  std::vector<IChatConnectionListen*> m_listeners;
};
