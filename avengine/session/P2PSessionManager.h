// The owner of the engine's peer-to-peer sessions and of the one worker
// thread on which the whole peer-to-peer stack runs. The worker sleeps in the
// socket table's wait until a datagram comes, the queue's next message is
// due, something is posted, the test clock moves or the manager stops; each
// pass then handles at most one datagram and one message.
//
// Embedded in the session manager object, which creates and destroys it on
// the host's thread; the worker runs from the end of the constructor until
// the destructor. The pass lock is held by the worker around the handling of
// one datagram or one message, never while it waits: whoever changes or
// destroys what the worker reaches (sessions and their ports) takes it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "avengine/session/CoreThread.h"
#include "avengine/session/MemPool.h"
#include "avengine/session/MessageHandler.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSocketTable.h"
#include "avengine/session/SocketAddress.h"

namespace mevo {

class P2PInPacket;
class P2PSession;
class P2PSignalDispatcher;

class P2PSessionManager : public CoreThreadHandle, public talk_base::MessageHandler {
 public:
  // Seeds the engine's random numbers and starts the worker.
  P2PSessionManager(const talk_base::SocketAddress& stun, const talk_base::SocketAddress& relay);
  // Clears its queued messages, stops the worker (waiting as long as it
  // takes: it never hangs in a handler), then destroys the sessions.
  ~P2PSessionManager() override;

  void Run(void* argument) override;
  // Queued signalling packets; their handling comes with the sessions.
  void OnMessage(Message* message) override { OnSignalMessage(message); }
  std::string Name() override { return std::string(); }
  void OnSignalMessage(Message* message);

  void SetStunServer(const talk_base::SocketAddress& address);
  void SetRelayServer(const talk_base::SocketAddress& address);
  talk_base::SocketAddress GetStunServer();
  talk_base::SocketAddress GetRelayServer();
  void SetSignalDispatcher(P2PSignalDispatcher* dispatcher) { m_signalDispatcher = dispatcher; }
  P2PSignalDispatcher* signal_dispatcher() const { return m_signalDispatcher; }

  bool mic_muted() const { return m_micMuted; }
  void set_mic_muted(bool muted) { m_micMuted = muted; }

  NetworkManager& networks() { return m_networks; }
  P2PSocketTable& sockets() { return m_sockets; }
  P2PMessageQueue& queue() { return m_queue; }
  std::mutex& pass_lock() { return m_passLock; }
  // Passes of the worker so far, to tell a sleeping worker from a spinning one.
  uint64_t passes() const { return m_passes.load(std::memory_order_relaxed); }

  // Routes one received datagram by its first byte (read signed): 1 or less
  // to the port, 2 or more to the channel of the port's session.
  static void RouteDatagram(P2PInPacket* packet, int length, Port* port);

 protected:
  void OnStopRequested() override { m_queue.Waker().Signal(); }

 private:
  // One pass: wait, at most one datagram, at most one message.
  void Pass(P2PInPacket* packet);

  volatile bool m_micMuted = false;
  std::recursive_mutex m_lock;
  P2PSignalDispatcher* m_signalDispatcher = nullptr;
  NetworkManager m_networks;
  std::map<uint32_t, P2PSession*> m_sessions;
  P2PSocketTable m_sockets;
  P2PMessageQueue m_queue;
  std::mutex m_serverLock;
  talk_base::SocketAddress m_stunServer;
  talk_base::SocketAddress m_relayServer;
  std::mutex m_passLock;
  std::atomic<uint64_t> m_passes{0};
  CMemPool m_packetPool{kP2PPacketBlockBytes, kP2PPacketBlocksPerChunk};
};

}  // namespace mevo
