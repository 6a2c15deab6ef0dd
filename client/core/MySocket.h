// The IM session's asynchronous UDP socket: it forwards its socket notices to
// a SocketListener (not owned), on the thread that created it. Also the
// process-wide registry of such sockets, keyed by handle: the session
// registers each socket it makes and removes it when it makes a new one; the
// link deletes whatever is left when it goes. The registry is used from the
// UI thread; it is locked anyway so a stray caller cannot corrupt it.
#pragma once

#include "client/core/AsyncSocket.h"
#include "client/core/SocketListener.h"

class CMySocket : public CAsyncSocket {
 public:
  explicit CMySocket(SocketListener* listener = nullptr) : m_listener(listener) {}
  ~CMySocket() override = default;  // the base closes the socket

  void SetListener(SocketListener* listener) { m_listener = listener; }
  SocketListener* GetListener() const { return m_listener; }

 protected:
  void OnReceive(int error) override;
  void OnConnect(int error) override;
  void OnSend(int error) override;
  void OnClose(int error) override;

 private:
  SocketListener* m_listener;
};

// Adds `socket` under its handle. False for null, a closed socket, or a
// handle that is already registered.
bool RegisterSocket(CMySocket* socket);
// Takes the socket of `handle` out of the registry and returns it (the caller
// deletes it); null when there is none.
CMySocket* UnregisterSocket(plat::net::SOCKET handle);
CMySocket* FindSocket(plat::net::SOCKET handle);
// Deletes every registered socket and empties the registry.
void DeleteAllSockets();
