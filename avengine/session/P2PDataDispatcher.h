// Where a session's media datagrams go: the channel of the remote player.
// Called on the P2P worker.
#pragma once

#include <cstdint>

namespace mevo {

class P2PInPacket;

class P2PDataDispatcher {
 public:
  virtual ~P2PDataDispatcher() = default;
  // One media datagram (first byte the media kind) from player `uin`; the
  // packet is the worker's and is reused after the call.
  virtual void OnData(P2PInPacket* packet, uint32_t uin) = 0;
};

}  // namespace mevo
