/*
 * Converts IPv4 addresses between text, sockaddr_in and a host-order number, and defines their
 * equality and ordering. Bytes are swapped only where a value comes from the resolver or crosses
 * to or from sockaddr_in, so the members stay in host order throughout.
 */
#include "avengine/session/SocketAddress.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/net/Net.h"

namespace mevo::talk_base {

uint32_t ResolveHostname(const std::string& text, bool useDns) {
  const unsigned long dotted = plat::net::inet_addr(text.c_str());
  if (dotted != INADDR_NONE) return ntohl(static_cast<uint32_t>(dotted));
  if (!useDns) return 0;
  const unsigned long found = plat::net::ResolveHost(text.c_str());
  if (found == INADDR_NONE) return 0;
  return ntohl(static_cast<uint32_t>(found));
}

SocketAddress::SocketAddress(const std::string& hostname, uint16_t port, bool useDns)
    : m_hostname(hostname), m_port(port) {
  if (!hostname.empty()) m_ip = ResolveHostname(hostname, useDns);
}

void SocketAddress::FromSockAddr(const sockaddr_in& addr) {
  // A name left from before would win over the new ip in IPAsString.
  m_hostname.clear();
  m_ip = ntohl(addr.sin_addr.s_addr);
  m_port = ntohs(addr.sin_port);
}

void SocketAddress::ToSockAddr(sockaddr_in* addr) const {
  std::memset(addr, 0, sizeof *addr);
  addr->sin_family = AF_INET;
  addr->sin_port = htons(m_port);
  addr->sin_addr.s_addr = htonl(m_ip);
}

// The shifts rely on host order: 0xC0A80005 gives 192.168.0.5.
std::string SocketAddress::IPToString(uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
         "." + std::to_string(ip & 0xFF);
}

std::string SocketAddress::IPAsString() const {
  if (!m_hostname.empty()) return m_hostname;
  // An address with neither name nor number prints as nothing (":5").
  if (m_ip == 0) return std::string();
  return IPToString(m_ip);
}

std::string SocketAddress::PortAsString() const { return std::to_string(m_port); }

std::string SocketAddress::ToString() const { return IPAsString() + ":" + PortAsString(); }

bool SocketAddress::operator==(const SocketAddress& other) const {
  if (m_ip != other.m_ip) return false;
  // The ips are equal by now, so testing one covers both. With a nonzero ip the names are ignored:
  // a resolved name equals the bare number.
  if (m_ip == 0 && m_hostname != other.m_hostname) return false;
  return m_port == other.m_port;
}

bool SocketAddress::operator<(const SocketAddress& other) const {
  if (m_ip != other.m_ip) return m_ip < other.m_ip;
  // Names count under the same condition as in operator==, so two addresses are equal exactly when
  // neither is less, as an ordered map needs.
  if (m_ip == 0 && m_hostname != other.m_hostname) return m_hostname < other.m_hostname;
  return m_port < other.m_port;
}

}  // namespace mevo::talk_base
