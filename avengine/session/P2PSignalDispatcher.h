// How the peer-to-peer layer hands a signalling packet to the host: the
// session manager object implements it. Called on the P2P worker thread.
#pragma once

#include <cstdint>

namespace mevo {

class P2PSignalDispatcher {
 public:
  virtual ~P2PSignalDispatcher() = default;
  virtual void SendSignal(uint32_t uin, const char* data, int length) = 0;
};

}  // namespace mevo
