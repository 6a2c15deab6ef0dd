// ConnectionManager: the process-wide registry of room listeners (and, with
// them, of room connections). Listeners are registered on the client's UI
// thread before any connection is opened and stay registered while
// connections exist; connections read the array from their threads.
#pragma once

#include <vector>

class IChatConnectionListen;

class ConnectionManager {
 public:
  // The one manager, made on first use.
  static ConnectionManager* Instance();
  // Forgets the manager without deleting it; the next Instance makes a new one.
  static void realse();

  virtual ~ConnectionManager();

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
  std::vector<IChatConnectionListen*> m_listeners;
};
