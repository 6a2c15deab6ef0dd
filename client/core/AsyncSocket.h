// An asynchronous UDP socket whose read notices arrive as calls of OnReceive
// on the thread that created it, through that thread's Qt event loop (a
// socket notifier on the descriptor). After a notice the next one comes only
// once the socket was read again (ReceiveFrom), so a handler that reads one
// datagram per notice sees every datagram, and one that reads none is not
// called over and over.
//
// Only datagram sockets are made; they have no connection, so OnConnect,
// OnSend and OnClose are never called by this class (subclasses keep them for
// the listener interface). Created, used and deleted on one thread; it may be
// deleted from inside its own OnReceive.
#pragma once

#include <memory>

#include "platform/net/Net.h"
#include "platform/wintypes.h"

class QSocketNotifier;

// Notice kinds for Create.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

class CAsyncSocket {
 public:
  CAsyncSocket();
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // A datagram socket bound to (address, port); address null or empty: any
  // address; port 0: one the system chooses. FALSE when already open, when
  // `type` is not SOCK_DGRAM, the address does not resolve, or socket/bind fail.
  BOOL Create(UINT port = 0, int type = SOCK_DGRAM, long events = FD_READ | FD_CONNECT | FD_CLOSE,
              LPCTSTR address = nullptr);
  void Close();

  // Non-blocking: a full buffer gives SOCKET_ERROR with WSAEWOULDBLOCK.
  // `host` is dotted text or a host name (SOCKET_ERROR when it does not resolve).
  int SendTo(const void* data, int len, UINT port, LPCTSTR host, int flags = 0);
  int SendTo(const void* data, int len, const sockaddr* to, int toLen, int flags = 0);
  // Reading also re-arms the read notice.
  int ReceiveFrom(void* buffer, int len, sockaddr* from, int* fromLen, int flags = 0);
  BOOL GetSockName(sockaddr* addr, int* addrLen);

  static int GetLastError() { return plat::net::WSAGetLastError(); }

  plat::net::SOCKET m_hSocket = plat::net::INVALID_SOCKET;

 protected:
  virtual void OnReceive(int error);
  virtual void OnSend(int error);
  virtual void OnConnect(int error);
  virtual void OnClose(int error);

 private:
  void OnReadable();
  void ArmRead();

  QSocketNotifier* m_readNotifier = nullptr;
  bool m_inNotice = false;
  // Cleared by the destructor, so a notice can tell that OnReceive deleted us.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
