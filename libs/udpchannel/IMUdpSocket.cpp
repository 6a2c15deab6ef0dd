/*
 * Wraps one datagram socket whose handle is 0 while closed; Create, Connect and Destroy decide by
 * that value whether there is anything to do. Create publishes the handle after a successful bind,
 * and Destroy takes it away atomically before closing. The address lock is not held during network
 * calls, so a blocked receive cannot hold up SetRemoteAddr or a send.
 */
#include "libs/udpchannel/IMUdpSocket.h"

#include <cstring>

namespace net = plat::net;

IMUdpSocket::IMUdpSocket() = default;

IMUdpSocket::IMUdpSocket(const IMUdpSocket& other) { *this = other; }

IMUdpSocket& IMUdpSocket::operator=(const IMUdpSocket& other) {
  if (this == &other) return *this;
  // Both addresses are read under the other object's lock before this one's is taken, so two
  // sockets assigned to each other at once cannot deadlock.
  sockaddr_in local = other.GetLocalAddr();
  sockaddr_in remote = other.GetRemoteAddr();
  m_socket.store(other.m_socket.load());
  std::lock_guard<std::mutex> g(m_addrLock);
  m_local = local;
  m_remote = remote;
  return *this;
}

IMUdpSocket::~IMUdpSocket() { Destroy(); }

int IMUdpSocket::Create(unsigned int port, const char* address) {
  if (m_socket.load() != 0) return 0;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  if (address && *address) {
    unsigned long a = Name2Inet(address);
    if (a == 0) return 0;
    local.sin_addr.s_addr = static_cast<in_addr_t>(a);
  } else {
    local.sin_addr.s_addr = htonl(INADDR_ANY);
  }
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == net::INVALID_SOCKET) return 0;
  if (net::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    net::closesocket(s);
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(m_addrLock);
    m_local = local;
  }
  // Stored last, so a thread that sees the new handle finds the bound address already in place.
  m_socket.store(s);
  return 1;
}

int IMUdpSocket::Connect(const sockaddr* to, int len) {
  unsigned int s = m_socket.load();
  if (s == 0) return -1;
  return net::connect(s, to, len);
}

int IMUdpSocket::Destroy() {
  // Of several concurrent callers one gets the handle; the rest see 0 and just clear the
  // addresses.
  unsigned int s = m_socket.exchange(0);
  if (s != 0) {
    net::shutdown(s, net::SD_SEND);
    net::closesocket(s);
  }
  std::lock_guard<std::mutex> g(m_addrLock);
  m_local = sockaddr_in{};
  m_remote = sockaddr_in{};
  return 0;
}

int IMUdpSocket::SendTo(const char* data, int len, const char* host, unsigned short port) {
  sockaddr_in to = net::MakeAddr(static_cast<uint32_t>(Name2Inet(host)), port);
  return net::sendto(m_socket.load(), data, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

int IMUdpSocket::SendTo(const char* data, int len, const sockaddr* to) {
  if (to) return net::sendto(m_socket.load(), data, len, 0, to, sizeof(sockaddr_in));
  sockaddr_in remote = GetRemoteAddr();
  return net::sendto(m_socket.load(), data, len, 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
}

int IMUdpSocket::RecvFrom(char* buffer, int size, sockaddr* from) {
  sockaddr_in src{};
  int srcLen = sizeof src;
  int n = net::recvfrom(m_socket.load(), buffer, size, 0, reinterpret_cast<sockaddr*>(&src), &srcLen);
  // `from` needs room for a sockaddr_in; a failed receive leaves it untouched, an empty datagram
  // (n = 0) still fills it.
  if (from && n >= 0) std::memcpy(from, &src, sizeof src);
  return n;
}

sockaddr_in IMUdpSocket::GetLocalAddr() const {
  std::lock_guard<std::mutex> g(m_addrLock);
  return m_local;
}

sockaddr_in IMUdpSocket::GetRemoteAddr() const {
  std::lock_guard<std::mutex> g(m_addrLock);
  return m_remote;
}

sockaddr_in IMUdpSocket::SetRemoteAddr(const sockaddr_in& address) {
  std::lock_guard<std::mutex> g(m_addrLock);
  sockaddr_in old = m_remote;
  m_remote = address;
  return old;
}

unsigned long IMUdpSocket::GetLocal_in_addr() {
  char name[256];
  if (net::gethostname(name, sizeof name) != 0) return 0;
  unsigned long a = net::ResolveHost(name);
  return a == INADDR_NONE ? 0 : a;
}

unsigned long IMUdpSocket::Name2Inet(const char* text) {
  if (!text || !*text) return 0;
  bool dotted = true;
  for (const char* c = text; *c; ++c) {
    if (!((*c >= '0' && *c <= '9') || *c == '.')) {
      dotted = false;
      break;
    }
  }
  if (dotted) return net::inet_addr(text);
  unsigned long a = net::ResolveHost(text);
  return a == INADDR_NONE ? 0 : a;
}
