// A port on one UDP socket bound to one adapter's address; its candidate is
// that socket's local address. The local transport makes one per adapter;
// StunPort builds on it. Lives on the P2P worker, which hands it the
// datagrams of its socket that are not media; owned by its transport and
// destroyed with it.
#pragma once

#include <cstddef>

#include "avengine/session/Port.h"
#include "avengine/session/SocketAddress.h"

namespace mevo {

class P2PSocketTable;

class UDPPort : public Port {
 public:
  // Opens the socket in the table (−1 kept when that fails: sends then fail).
  UDPPort(P2PMessageQueue* queue, Network* network, PortOwner* transport, const talk_base::SocketAddress& local,
          P2PSocketTable* sockets);
  // Closes its socket.
  ~UDPPort() override;

  // The bound address of the socket as a final "udp" candidate.
  void PrepareAddress() override;
  // Only "udp" and "stunudp" candidates; one connection per remote address.
  Connection* CreateConnection(const Candidate& remote, int origin) override;
  int SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool payload) override;
  int LastError() override { return m_error; }
  // The connection of the source address takes the datagram, else the base.
  void OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) override;

  int socket() const { return m_socket; }

 protected:
  // The part of a port that brings its own socket.
  UDPPort(const char* type, P2PMessageQueue* queue, Network* network, PortOwner* transport,
          const talk_base::SocketAddress& local);
  // One sendto on `socket`; a failure sets the last error to −1.
  int SendOn(int socket, const void* data, size_t size, const talk_base::SocketAddress& address);

 private:
  P2PSocketTable* m_sockets = nullptr;
  int m_socket = -1;
  int m_error = 0;
};

}  // namespace mevo
