// The game framework's buffered socket: a TCP socket on the UI thread that
// also listens and accepts, and that keeps what is sent while it has no
// connection, to send it once one exists (SendBufferedMessage). Every whole
// received message goes to ProcessSingleMessage; a nonzero result says the
// handler destroyed the object, and the socket touches nothing of it after.
// See StreamSocket for the notices, the framing and the sends.
//
// Created, used and deleted on the UI thread; its owner deletes it, also from
// inside its own callbacks.
#pragma once

#include <string>

#include "include/tavolex/StreamSocket.h"

class CBufferSocket : public tavolex::StreamSocket {
 public:
  // Notice kinds of Create (all are always on; kept for the callers' arguments).
  static constexpr long FD_READ = 0x01;
  static constexpr long FD_WRITE = 0x02;
  static constexpr long FD_OOB = 0x04;
  static constexpr long FD_ACCEPT = 0x08;
  static constexpr long FD_CONNECT = 0x10;
  static constexpr long FD_CLOSE = 0x20;

  CBufferSocket();
  ~CBufferSocket() override;

  // A stream socket bound to (address, port): null or "" any address, port 0
  // one the system picks. FALSE when one is open or on failure, or for a
  // type other than SOCK_STREAM.
  BOOL Create(UINT port = 0, int type = SOCK_STREAM,
              long events = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
              const char* address = nullptr);
  BOOL Listen(int backlog = 5);
  // Takes a waiting connection into `conn` (no socket open there).
  BOOL Accept(CBufferSocket& conn, sockaddr* addr = nullptr, int* addrLen = nullptr);
  // Starts connecting (creating the socket when none exists); the outcome
  // comes through OnConnect.
  BOOL Connect(const char* host, UINT port);
  BOOL GetSockName(sockaddr* addr, int* addrLen);
  // Dotted address and port (host order) of the bound socket.
  BOOL GetSockName(std::string& address, UINT& port);
  // Closes the socket; no notice follows. Held bytes stay held.
  void Close();

  // Sends len bytes on the connection, or keeps them while there is none.
  // Returns len, or SOCKET_ERROR when the send failed.
  int Send(const void* data, int len, int flags = 0);
  // Keeps `msg` (its header's size bytes) when not null, then sends all that
  // is kept if there is a connection. FALSE when a send failed.
  BOOL SendBufferedMessage(msg_header* msg);

 protected:
  // One whole received message; nonzero when the handler destroyed this
  // object. The base does nothing and returns 0.
  virtual int ProcessSingleMessage(msg_header* msg);
  virtual void OnAccept(int error);
  virtual void OnConnect(int error);
  virtual void OnClose(int error);

 private:
  bool NoticeMessage(msg_header* msg, int size) override;
  void NoticeConnect(int error) override;
  void NoticeClose(int error) override;
  void NoticeAccept(int error) override;
};
