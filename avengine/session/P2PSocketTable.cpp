#include "avengine/session/P2PSocketTable.h"

#include <vector>

namespace mevo {

namespace net = plat::net;

namespace {

// The wait of an empty table, so the worker does not spin.
constexpr long long kEmptyTableWaitUs = 1000;

}  // namespace

P2PSocketTable::~P2PSocketTable() { Close(nullptr); }

int P2PSocketTable::Open(Port* owner, const char* ipText, uint16_t port) {
  // A text that is no address binds nothing (this system would otherwise
  // take the broadcast address it converts to).
  const unsigned long ip = net::inet_addr(ipText ? ipText : "0.0.0.0");
  if (ip == INADDR_NONE) return -1;
  const net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, 0);
  if (s == net::INVALID_SOCKET) return -1;
  // The worker reads only what its wait reported; a receive must never
  // block it should the datagram be gone by then.
  u_long nonBlocking = 1;
  sockaddr_in addr = net::MakeAddr(static_cast<uint32_t>(ip), port);
  if (net::ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
      net::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    net::closesocket(s);
    return -1;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  // insert rather than operator[]: its piecewise construction would put a
  // unique standard-library symbol into the engine's dynamic table.
  m_sockets.insert({static_cast<int>(s), owner});
  // A worker waiting without a time limit must start watching it.
  if (m_waker) m_waker->Signal();
  return static_cast<int>(s);
}

void P2PSocketTable::Close(Port* owner) {
  std::vector<int> closing;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!owner) {
      for (const auto& [s, o] : m_sockets) closing.push_back(s);
      m_sockets.clear();
    } else {
      for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (it->second != owner) continue;
        closing.push_back(it->first);
        m_sockets.erase(it);
        break;
      }
    }
  }
  for (int s : closing) net::closesocket(static_cast<net::SOCKET>(s));
}

void P2PSocketTable::CloseSocket(int socket) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_sockets.erase(socket) == 0) return;
  }
  net::closesocket(static_cast<net::SOCKET>(socket));
}

size_t P2PSocketTable::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_sockets.size();
}

Port* P2PSocketTable::OwnerOf(int socket) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_sockets.find(socket);
  return it == m_sockets.end() ? nullptr : it->second;
}

bool P2PSocketTable::HasOwner(const Port* owner) const {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [s, o] : m_sockets)
    if (o == owner) return true;
  return false;
}

int P2PSocketTable::Receive(P2PInPacket& packet, Port*& owner, int32_t timeoutUs) {
  owner = nullptr;
  std::vector<net::SocketWaitEntry> entries;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    entries.reserve(m_sockets.size());
    for (const auto& [s, o] : m_sockets) {
      net::SocketWaitEntry e;
      e.socket = static_cast<net::SOCKET>(s);
      entries.push_back(e);
    }
  }
  bool woken = false;
  if (entries.empty()) {
    net::WaitSockets(nullptr, 0, m_waker, kEmptyTableWaitUs, &woken);
    return woken ? 0 : -1;
  }
  const int r = net::WaitSockets(entries.data(), entries.size(), m_waker, timeoutUs > 0 ? timeoutUs : -1, &woken);
  if (r == net::SOCKET_ERROR) return -1;
  if (r == 0) return 0;

  std::lock_guard<std::mutex> lock(m_lock);
  // Sockets that are gone leave the table; nobody is told (their port was
  // closing them anyway).
  for (const net::SocketWaitEntry& e : entries)
    if (e.state == net::kSocketGone) m_sockets.erase(static_cast<int>(e.socket));
  for (const net::SocketWaitEntry& e : entries) {
    if (e.state != net::kSocketReadable && e.state != net::kSocketFailed) continue;
    auto it = m_sockets.find(static_cast<int>(e.socket));
    if (it == m_sockets.end()) continue;  // closed since the wait
    owner = it->second;
    if (e.state == net::kSocketFailed) return -1;
    return packet.ReceiveFrom(e.socket);
  }
  return -1;
}

}  // namespace mevo
