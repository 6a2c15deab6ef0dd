// An IPv4 address and port as the peer-to-peer layer passes them around:
// server addresses, candidates, the keys of the connection maps. Given as a
// host name, the name is kept beside its resolution; an address that did not
// resolve has ip 0, and two such addresses are the same only when their names
// are. A value type; any thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace mevo::talk_base {

class SocketAddress {
 public:
  SocketAddress() = default;
  // ip and port in host order.
  SocketAddress(uint32_t ip, uint16_t port) : m_ip(ip), m_port(port) {}
  // Dotted text resolves without any lookup; a name is looked up (blocking)
  // only with useDns. An empty name, or one that does not resolve, gives ip 0.
  SocketAddress(const std::string& hostname, uint16_t port, bool useDns);

  uint32_t ip() const { return m_ip; }
  uint16_t port() const { return m_port; }
  const std::string& hostname() const { return m_hostname; }
  bool IsAny() const { return m_ip == 0; }

  void FromSockAddr(const sockaddr_in& addr);
  void ToSockAddr(sockaddr_in* addr) const;

  // Dotted decimal, most significant byte first.
  static std::string IPToString(uint32_t ip);
  // The host name when there is one, else the dotted ip; empty for ip 0.
  std::string IPAsString() const;
  std::string PortAsString() const;
  // IPAsString ":" PortAsString.
  std::string ToString() const;

  bool operator==(const SocketAddress& other) const;
  bool operator!=(const SocketAddress& other) const { return !(*this == other); }
  // Smaller ip first; for two of ip 0 the names as byte strings; then the port.
  bool operator<(const SocketAddress& other) const;

 private:
  std::string m_hostname;
  uint32_t m_ip = 0;
  uint16_t m_port = 0;
};

// A text to an address in host order: dotted text as it stands; otherwise 0
// unless useDns, then the first address a (blocking) lookup gives, 0 when it
// fails. 255.255.255.255 counts as a name.
uint32_t ResolveHostname(const std::string& text, bool useDns);

}  // namespace mevo::talk_base
