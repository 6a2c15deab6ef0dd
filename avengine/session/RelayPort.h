// The port that reaches the peer through the relay server when neither the
// local nor the STUN-learnt addresses work. Only an offerer's session asks
// the server for an allocation; the relayed address answered becomes a
// "relayudp" candidate. Every destination the port sends payload to is served
// by a RelayEntry with a socket of its own; data and connectivity checks go
// as plain datagrams, without relay framing, straight to the peer's relayed
// address. Everything runs on the P2P worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avengine/session/Port.h"
#include "avengine/session/StunRequest.h"

namespace mevo {

class P2PSocketTable;
class RelayPort;

// Allocation timings (ms): an error answered this soon after the request was
// made brings the next request after the long delay.
constexpr uint32_t kRelayErrorWindowMs = 50000;
constexpr int kRelayRetryAfterErrorMs = 600000;
constexpr uint32_t kRelayMaxFailures = 10;
constexpr uint32_t kAllocateSends = 5;

// Protocol kinds of the relay server list; 3 and 4 are never allocated at.
constexpr int kRelayProtoUdp = 0;

class RelayEntry : public sigslot::has_slots {
 public:
  RelayEntry(RelayPort* port, const talk_base::SocketAddress& destination, const talk_base::SocketAddress& local);
  // Closes its socket, then destroys its pending requests.
  ~RelayEntry();
  RelayEntry(const RelayEntry&) = delete;
  RelayEntry& operator=(const RelayEntry&) = delete;

  // Asks the entry's server for an allocation, only for an offerer.
  void Connect();
  void OnConnect(const talk_base::SocketAddress& relayed);
  void ScheduleAllocate();
  void HandleConnectFailure();
  void OnPacket(const char* data, size_t size, const talk_base::SocketAddress& remote);
  // No address (`to` null): the entry's server. −1 without a server.
  int SendRaw(const void* data, size_t size, const talk_base::SocketAddress* to);

  RelayPort* port() const { return m_port; }
  const talk_base::SocketAddress& destination() const { return m_destination; }
  void set_destination(const talk_base::SocketAddress& d) { m_destination = d; }
  uint32_t server_index() const { return m_serverIndex; }
  void set_server_index(uint32_t index) { m_serverIndex = index; }
  int socket() const { return m_socket; }
  bool connected() const { return m_connected; }
  uint32_t failures() const { return m_failures; }
  int last_error() const { return m_error; }
  StunRequestManager& requests() { return m_requests; }

 private:
  void OnSendToServer(const void* data, unsigned size, StunRequest* request);
  void OpenSocket();

  RelayPort* m_port;
  talk_base::SocketAddress m_destination;
  talk_base::SocketAddress m_local;
  uint32_t m_serverIndex = 0;
  int m_socket = -1;
  bool m_connected = false;
  uint32_t m_failures = 0;
  StunRequestManager m_requests;
  int m_error = 0;
};

class RelayPort : public Port {
 public:
  RelayPort(P2PMessageQueue* queue, P2PSocketTable* sockets, Network* network, PortOwner* transport,
            const talk_base::SocketAddress& local, const std::string& usernameFragment, const std::string& password,
            const std::string& magicCookie);
  // Deletes the entries, then clears the port's queued messages.
  ~RelayPort() override;

  void AddServerAddress(const talk_base::SocketAddress& address, int protocol);
  // The pair at `index`, null past the end.
  const std::pair<talk_base::SocketAddress, int>* GetServerAddress(uint32_t index) const;

  void PrepareAddress() override;
  Connection* CreateConnection(const Candidate& remote, int origin) override;
  int SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool payload) override;
  int LastError() override { return m_error; }
  // Every datagram of the port's sockets goes to its first entry.
  void OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) override;
  // Takes two arguments, does nothing.
  virtual int OnRelaySlot(int, int) { return 0; }

  // A datagram that is not the server's: a connection's, else the base's.
  void OnPeerPacket(const char* data, size_t size, const talk_base::SocketAddress& address);
  void AddRelayCandidate(const talk_base::SocketAddress& address);
  // Tells the transport of the first allocation, once.
  void SetReady();

  P2PSocketTable* sockets() const { return m_sockets; }
  const talk_base::SocketAddress& local() const { return m_local; }
  const std::string& magic_cookie() const { return m_cookie; }
  bool ready() const { return m_ready; }
  const std::vector<std::unique_ptr<RelayEntry>>& entries() const { return m_entries; }
  // The session's user number for the log; 0 without a session.
  uint32_t SessionUin();
  bool SessionIsOfferer();

 private:
  P2PSocketTable* m_sockets;
  talk_base::SocketAddress m_local;
  std::vector<std::pair<talk_base::SocketAddress, int>> m_servers;
  bool m_ready = false;
  std::vector<std::unique_ptr<RelayEntry>> m_entries;
  std::string m_cookie;
  int m_error = 0;
};

class AllocateRequest : public StunRequest {
 public:
  explicit AllocateRequest(RelayEntry* entry);
  void BuildRequest(StunMessage* message) override;
  void OnSuccessResponse(StunMessage* message) override;
  void OnErrorResponse(StunMessage* message) override;
  void OnTimedOut() override;
  // 200, 200, 400, 800, 1,600 ms; the fifth call marks the time-out.
  int NextRetransmitDelay() override;

 private:
  RelayEntry* m_entry;
  uint32_t m_start;
};

}  // namespace mevo
