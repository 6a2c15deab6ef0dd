// The peer-to-peer link to one remote player. The session owns up to three
// transports ("udp", "stunudp", "relayudp"), sends every local candidate of
// their ports to the peer through the manager, hands every candidate of the
// peer to the transport of its protocol, and keeps the connections those
// make: it pings them in rounds, ranks them, picks the best one (over which
// all media for the player goes) and deletes the ones that died or lost on
// their network. It owns the channel the player's media goes to.
//
// Everything but construction, Start, SendMedia and destruction runs on the
// P2P worker. The manager creates and destroys a session on the host's
// thread, with the worker held off; SendMedia comes from encoding threads.
// The session's own lock guards the best connection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "avengine/session/Candidate.h"
#include "avengine/session/Connection.h"
#include "avengine/session/MessageHandler.h"
#include "avengine/session/Sigslot.h"

namespace mevo {

class P2PDataDispatcher;
class P2PMessageQueue;
class P2PSessionManager;
class P2PSocketTable;
class P2PTransport;

// Messages a session posts to itself.
constexpr uint32_t kMsgPingTimer = 2;
constexpr uint32_t kMsgSort = 3;
constexpr uint32_t kMsgDelete = 4;
constexpr uint32_t kMsgStartConnect = 59;

constexpr uint32_t kRemoteCandidateDelayMs = 10;
constexpr uint32_t kPingIntervalWritableMs = 480;
constexpr uint32_t kPingIntervalMs = 48;
constexpr uint32_t kBestPingAgeMs = 900;
constexpr uint32_t kSwitchRttSlackMs = 10;

struct DeleteEvent : talk_base::MessageData {
  explicit DeleteEvent(Connection* c) : connection(c) {}
  Connection* connection;  // not owned
};

struct StartConnectEvent : talk_base::MessageData {
  std::string name;  // empty without a candidate
  Candidate candidate;
  bool hasCandidate = false;
};

// What the ranking compares of a connection.
struct RankKey {
  Connection::WriteState write;
  uint32_t product;  // local preference × remote preference, wrapping
  uint32_t rtt;
};

class P2PSession : public talk_base::MessageHandler, public ConnectionOwner, public sigslot::has_slots {
 public:
  // A channel given is told it is taken (OnClose true).
  P2PSession(uint32_t uin, P2PSessionManager* manager, uint32_t generation, bool offerer, P2PMessageQueue* queue,
             P2PSocketTable* sockets, P2PDataDispatcher* channel);
  // Clears its messages, drops the best connection, destroys the
  // connections, the transports, then the channel.
  ~P2PSession() override;
  P2PSession(const P2PSession&) = delete;
  P2PSession& operator=(const P2PSession&) = delete;

  void OnMessage(Message* message) override;
  std::string Name() override { return "P2PSession"; }
  // Takes one argument and does nothing.
  virtual void OnIdle(int) {}

  // Starts the three transports (on the worker).
  void Start();
  // A candidate of the peer, handed to its transport 10 ms later.
  void OnRemoteCandidate(const Candidate& remote);
  // Stamps the session's generation on a local candidate and signals it.
  void SendCandidate(Candidate& local);
  // Writes the kind into byte 0 and sends on the best connection; dropped
  // without one.
  void SendMedia(int kind, char* data, int length);

  P2PTransport* FindTransport(const std::string& name);
  P2PTransport* CreateTransport(const std::string& name);
  void ConnectTransport(const std::string& name, const Candidate* remote);
  void SwitchBestConnectionTo(Connection* connection);

  // ConnectionOwner.
  void OnConnectionCreated(Connection* connection) override;
  void DestroyConnection(Connection* connection) override;
  void OnConnectionStateChange(Port* port, Connection* connection) override;
  void OnConnectionData(Connection*, const char*, size_t) override {}

  void OnPingTimer();
  void SortConnections();
  Connection* FindNextPingableConnection(uint32_t now);
  bool ShouldSwitch(Connection* current, Connection* candidate);

  static RankKey KeyOf(const Connection* c);
  // Whether a ranks before b: write state, then product (u32), then rtt.
  static bool RanksBefore(const RankKey& a, const RankKey& b);
  // The switch rule on keys: a higher rank switches, an equal one when its
  // rtt is at most the current's plus the slack.
  static bool ShouldSwitchKeys(const RankKey& current, const RankKey& candidate);

  uint32_t uin() const { return m_uin; }
  P2PSessionManager* manager() const { return m_manager; }
  uint32_t generation() const { return m_generation; }
  bool offerer() const { return m_offerer; }
  bool writable_mode() const { return m_writableMode; }
  P2PMessageQueue* queue() const { return m_queue; }
  P2PSocketTable* sockets() const { return m_sockets; }
  // Null: media for the session is dropped.
  P2PDataDispatcher* channel() const { return m_channel; }
  Connection* best();
  const std::vector<Connection*>& connections() const { return m_connections; }
  const std::map<std::string, P2PTransport*>& transports() const { return m_transports; }

 private:
  // Posts the deletion of a connection once, however often it is asked.
  void PostDelete(Connection* connection);

  uint32_t m_uin;
  std::mutex m_lock;
  Connection* m_best = nullptr;
  bool m_offerer;
  uint32_t m_generation;
  P2PSessionManager* m_manager;
  std::map<std::string, P2PTransport*> m_transports;
  std::vector<Connection*> m_connections;
  // Short ping rounds would flood a peer; skipping only write-timed-out
  // connections keeps the others tried.
  bool m_writableMode = true;
  P2PSocketTable* m_sockets;
  P2PMessageQueue* m_queue;
  P2PDataDispatcher* m_channel;
  std::set<Connection*> m_deleting;
};

}  // namespace mevo
