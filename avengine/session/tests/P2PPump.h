// What the P2P worker does for ports and connections, done by hand in tests
// that drive them without the worker: due queue messages to their handlers,
// and datagrams of the socket table to the port that owns the socket.
#pragma once

#include <arpa/inet.h>

#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSocketTable.h"
#include "avengine/session/Packet.h"
#include "avengine/session/Port.h"

namespace p2p_test {

// Runs every message due now (also those that become due by running them).
inline void DrainDue(mevo::P2PMessageQueue& queue) {
  mevo::Message m;
  while (queue.Get(&m)) {
    if (m.handler) m.handler->OnMessage(&m);
  }
}

// Receives what has arrived within `waitUs` and hands it to its port; true
// when a datagram was handed on.
inline bool PumpSocket(mevo::P2PSocketTable& sockets, int32_t waitUs) {
  mevo::P2PInPacket packet;
  mevo::Port* owner = nullptr;
  const int n = sockets.Receive(packet, owner, waitUs);
  if (n <= 0 || !owner) return false;
  owner->OnPacket(packet.Data(), static_cast<size_t>(n),
                  mevo::talk_base::SocketAddress(ntohl(packet.FromAddress()), ntohs(packet.FromPort())));
  return true;
}

inline void PumpOnce(mevo::P2PMessageQueue& queue, mevo::P2PSocketTable& sockets, int32_t waitUs = 2000) {
  while (PumpSocket(sockets, waitUs)) {
  }
  DrainDue(queue);
}

}  // namespace p2p_test
