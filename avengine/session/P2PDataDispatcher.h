// Where a session's media datagrams go: the channel of the remote player.
// OnData and SetAudioMode are called on the P2P worker (SetAudioMode also on
// the thread that destroys the session), OnClose on the thread that creates
// or destroys the session.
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
  // Whether the session has a best connection now.
  virtual void SetAudioMode(bool, uint32_t) {}
  // true: the session takes the channel; false: the session ends and the
  // channel goes (it must not be used afterwards).
  virtual void OnClose(bool, uint32_t) {}
};

}  // namespace mevo
