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
#include <string>
#include <utility>
#include <vector>

#include "avengine/session/CoreThread.h"
#include "avengine/session/MemPool.h"
#include "avengine/session/MessageHandler.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSocketTable.h"
#include "avengine/session/Packet.h"
#include "avengine/session/SocketAddress.h"

namespace mevo {

class Candidate;
class P2PDataDispatcher;
class P2PSession;
class P2PSignalDispatcher;

// One incoming signalling packet on its way to the worker: a copy of at most
// 1,536 of the caller's bytes, made at once. A negative length carries no
// bytes; a null source means the message carries no signal.
class P2PSignalMessage : public talk_base::MessageData {
 public:
  P2PSignalMessage(uint32_t uin, const char* data, int length);

  uint32_t uin() const { return m_uin; }
  bool has_source() const { return m_hasSource; }
  uint16_t length() const { return m_length; }
  P2PInPacket& packet() { return m_packet; }

 private:
  uint32_t m_uin;
  bool m_hasSource;
  uint16_t m_length;
  P2PInPacket m_packet;
};

class P2PSessionManager : public CoreThreadHandle, public talk_base::MessageHandler {
 public:
  // Seeds the engine's random numbers and starts the worker.
  P2PSessionManager(const talk_base::SocketAddress& stun, const talk_base::SocketAddress& relay);
  // Clears its queued messages, stops the worker (waiting as long as it
  // takes: it never hangs in a handler), then destroys the sessions.
  ~P2PSessionManager() override;

  void Run(void* argument) override;
  // Queued signalling packets.
  void OnMessage(Message* message) override { OnSignalMessage(message); }
  std::string Name() override { return std::string(); }
  // On the worker: the packet's candidate to its session, if it still has
  // one; the message is consumed.
  void OnSignalMessage(Message* message);

  // Sessions. All on the host's thread; the map changes and sessions go
  // under the manager's lock and then the pass lock.
  P2PSession* LookupSession(uint32_t uin);
  // The session of uin, else a new one (null without a signal dispatcher):
  // an answerer with the remote candidate's generation, or an offerer with
  // the tick count when there is none.
  P2PSession* FindSession(uint32_t uin, P2PDataDispatcher* channel, const Candidate* remote);
  P2PSession* CreateSession(uint32_t uin, P2PDataDispatcher* channel, P2PSignalMessage* message);
  void RemoveSession(uint32_t uin);
  void RemoveAllSessions();
  // Queues the signal for its session (takes the message). True when queued
  // or when it names no address; false, with the session removed, when it
  // belongs to another generation or there is no session.
  bool PostSignal(P2PSignalMessage* message);
  // On the worker: a local candidate for the peer. It goes to the host once
  // the current pass has let go of the pass lock.
  void SendCandidate(P2PSession* session, const Candidate& candidate);
  // On encoding threads: byte 0 becomes the kind; to uin's session, or to
  // every session for uin 0. Audio is dropped while the microphone is muted.
  void SendMedia(int kind, char* data, int length, uint32_t uin);
  size_t SessionCount();

  void SetStunServer(const talk_base::SocketAddress& address);
  void SetRelayServer(const talk_base::SocketAddress& address);
  talk_base::SocketAddress GetStunServer();
  talk_base::SocketAddress GetRelayServer();
  void SetSignalDispatcher(P2PSignalDispatcher* dispatcher) { m_signalDispatcher = dispatcher; }
  P2PSignalDispatcher* signal_dispatcher() const { return m_signalDispatcher; }

  bool mic_muted() const { return m_micMuted.load(); }
  void set_mic_muted(bool muted) { m_micMuted.store(muted); }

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
  // Hands the signals made during a pass to the host, with no lock held.
  void FlushSignals();

  std::atomic<bool> m_micMuted{false};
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
  std::mutex m_outLock;
  std::vector<std::pair<uint32_t, std::string>> m_outgoing;
  std::atomic<uint64_t> m_passes{0};
  CMemPool m_packetPool{kP2PPacketBlockBytes, kP2PPacketBlocksPerChunk};
};

}  // namespace mevo
