// One IPv4 UDP socket: created and bound, it remembers its bound local address
// and a default remote address, sends and receives datagrams, and offers two
// static address functions. Every UDP channel owns one; the chat-room
// connections use it too. It does not start the socket layer; the process does.
//
// Threads: a channel receives on its receive thread while other threads send
// on the same socket; Destroy from another thread makes that pending receive
// fail, which ends the receive loop. The handle is therefore atomic and the two
// stored addresses are kept under a small lock of their own, so a concurrent
// SetRemoteAddr never tears the address a SendTo reads.
// Copying copies the handle and both addresses (both copies then refer to the
// same socket; closing it twice is harmless).
#pragma once

#include <atomic>
#include <mutex>

#include "platform/net/Net.h"

class IMUdpSocket {
 public:
  IMUdpSocket();
  IMUdpSocket(const IMUdpSocket& other);
  IMUdpSocket& operator=(const IMUdpSocket& other);
  virtual ~IMUdpSocket();

  // 1 when a UDP socket was made and bound to (Name2Inet(address), port), or to
  // any address when `address` is null or empty; 0 when a socket is already
  // open or it cannot be made or bound (the object then stays closed). A
  // named address that does not resolve fails rather than bind every address.
  int Create(unsigned int port, const char* address = nullptr);
  // connect() on the open socket; -1 when closed.
  int Connect(const sockaddr* to, int len);
  // Shuts down the sending side and closes; handle and addresses become zero. 0.
  int Destroy();

  int SendTo(const char* data, int len, const char* host, unsigned short port);
  // To `to`, or to the remote address when `to` is null.
  int SendTo(const char* data, int len, const sockaddr* to);
  int RecvFrom(char* buffer, int size, sockaddr* from);

  int IsSocket() const { return static_cast<int>(m_socket.load()); }
  unsigned int GetSocket() const { return m_socket.load(); }
  sockaddr_in GetLocalAddr() const;
  sockaddr_in GetRemoteAddr() const;
  // Stores the new remote address and returns the previous one.
  sockaddr_in SetRemoteAddr(const sockaddr_in& address);

  // The first IPv4 address of the host's own name (network byte order), or 0.
  static unsigned long GetLocal_in_addr();
  // Null or empty: 0. Digits and dots only: inet_addr(text) (INADDR_NONE when
  // malformed). Otherwise the first address of the name, or 0 when it does
  // not resolve. Network byte order.
  static unsigned long Name2Inet(const char* text);

 private:
  std::atomic<unsigned int> m_socket{0};
  mutable std::mutex m_addrLock;
  sockaddr_in m_local{};
  sockaddr_in m_remote{};
};
