// The peer-to-peer session with one remote player, as far as the P2P worker
// and the ports read it: who the player is, whether this side made the
// offer, and the channel its media goes to. The session manager owns it; it
// is created and destroyed on the host's thread under the manager's pass
// lock, and read on the worker.
#pragma once

#include <cstdint>

namespace mevo {

class P2PDataDispatcher;
class P2PMessageQueue;
class P2PSessionManager;
class P2PSocketTable;

class P2PSession {
 public:
  P2PSession(uint32_t uin, P2PSessionManager* manager, uint32_t generation, bool offerer, P2PMessageQueue* queue,
             P2PSocketTable* sockets, P2PDataDispatcher* channel)
      : m_uin(uin),
        m_manager(manager),
        m_generation(generation),
        m_offerer(offerer),
        m_queue(queue),
        m_sockets(sockets),
        m_channel(channel) {}
  virtual ~P2PSession() = default;
  P2PSession(const P2PSession&) = delete;
  P2PSession& operator=(const P2PSession&) = delete;

  uint32_t uin() const { return m_uin; }
  P2PSessionManager* manager() const { return m_manager; }
  uint32_t generation() const { return m_generation; }
  bool offerer() const { return m_offerer; }
  P2PMessageQueue* queue() const { return m_queue; }
  P2PSocketTable* sockets() const { return m_sockets; }
  // Null: media for the session is dropped.
  P2PDataDispatcher* channel() const { return m_channel; }

 private:
  uint32_t m_uin;
  P2PSessionManager* m_manager;
  uint32_t m_generation;
  bool m_offerer;
  P2PMessageQueue* m_queue;
  P2PSocketTable* m_sockets;
  P2PDataDispatcher* m_channel;
};

}  // namespace mevo
