/*
 * Carries a port's traffic over one UDP socket. Opening the socket registers the port in the
 * socket table, PrepareAddress publishes the bound address, and datagrams go out through SendOn
 * and come in through OnPacket, which picks the connection by source address. A derived port can
 * bring its own socket and still use SendOn, CreateConnection and OnPacket.
 */
#include "avengine/session/UDPPort.h"

#include "avengine/session/Connection.h"
#include "avengine/session/P2PSocketTable.h"
#include "platform/net/Net.h"

namespace mevo {

namespace net = plat::net;

UDPPort::UDPPort(P2PMessageQueue* queue, Network* network, PortOwner* transport, const talk_base::SocketAddress& local,
                 P2PSocketTable* sockets)
    : Port(LOCAL_PORT_TYPE, network, transport, queue), m_sockets(sockets) {
  if (m_sockets) m_socket = m_sockets->Open(this, local.IPAsString().c_str(), local.port());
}

// Leaves m_sockets null and m_socket at −1, so the destructor closes nothing and the derived class
// must open and close its own socket.
UDPPort::UDPPort(const char* type, P2PMessageQueue* queue, Network* network, PortOwner* transport,
                 const talk_base::SocketAddress&)
    : Port(type, network, transport, queue) {}

UDPPort::~UDPPort() {
  if (m_sockets) m_sockets->Close(this);
}

void UDPPort::PrepareAddress() {
  if (m_socket < 0) return;
  sockaddr_in bound{};
  int len = sizeof bound;
  // Asks the system for the bound address, since a port requested as 0 is known only after
  // binding. On failure no candidate is added.
  if (net::getsockname(static_cast<net::SOCKET>(m_socket), reinterpret_cast<sockaddr*>(&bound), &len) != 0) return;
  talk_base::SocketAddress address;
  address.FromSockAddr(bound);
  AddLocalCandidate(address, "udp", true);
}

Connection* UDPPort::CreateConnection(const Candidate& remote, int) {
  if (remote.protocol() != "udp" && remote.protocol() != "stunudp") return nullptr;
  // A repeated candidate for the same address gets the existing connection back, not a second one.
  if (Connection* existing = FindConnection(remote.address())) return existing;
  Connection* connection = new ProxyConnection(queue(), this, 0, remote);
  AddConnection(connection);
  return connection;
}

int UDPPort::SendOn(int socket, const void* data, size_t size, const talk_base::SocketAddress& address) {
  sockaddr_in to{};
  address.ToSockAddr(&to);
  const int sent = socket < 0 ? -1
                              : net::sendto(static_cast<net::SOCKET>(socket), static_cast<const char*>(data),
                                            static_cast<int>(size), 0, reinterpret_cast<const sockaddr*>(&to),
                                            sizeof to);
  // A later success does not reset the error. The field is private to UDPPort, so a derived class
  // with its own LastError must record failures itself.
  if (sent < 0) m_error = -1;
  return sent;
}

int UDPPort::SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool) {
  return SendOn(m_socket, data, size, address);
}

void UDPPort::OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) {
  if (Connection* connection = FindConnection(address)) {
    connection->OnPacket(data, size);
    return;
  }
  Port::OnPacket(data, size, address);
}

}  // namespace mevo
