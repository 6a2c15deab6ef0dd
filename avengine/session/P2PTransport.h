// One way of reaching the peer of a session: its local UDP addresses
// ("udp"), the public addresses a STUN server sees ("stunudp"), or the relay
// server ("relayudp"). A transport makes one port per network that has a
// gateway, stamps the candidates its ports find and has the session signal
// them, remembers the peer's candidates of its protocol, pairs every port
// with every remote candidate, and answers pings from addresses that have no
// connection yet. The connections it makes belong to the session.
//
// Created, used and destroyed with its session; on the P2P worker, except
// for destruction (the thread that removes the session, while the worker is
// held off).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "avengine/session/Candidate.h"
#include "avengine/session/Port.h"
#include "avengine/session/Sigslot.h"
#include "avengine/session/SocketAddress.h"

namespace mevo {

class Connection;
class Network;
class NetworkManager;
class P2PSession;

// Candidate preferences; an offerer's session adds one.
constexpr int32_t kUdpPreference = 10;
constexpr int32_t kStunPreference = 9;
constexpr int32_t kRelayPreference = 8;

extern const char* const kTransportNames[3];  // "udp", "stunudp", "relayudp"

class P2PTransport : public PortOwner, public sigslot::has_slots {
 public:
  P2PTransport(P2PSession* session, const char* protocol, int32_t preference);
  // Destroys the ports, then forgets the remote candidates and the answered
  // addresses.
  virtual ~P2PTransport();
  P2PTransport(const P2PTransport&) = delete;
  P2PTransport& operator=(const P2PTransport&) = delete;

  void OnCandidateReady(Port* port, Candidate* candidate) override;
  P2PSession* Session() override { return m_session; }
  void OnReceiveUnknownAddress(Port* port, const talk_base::SocketAddress& address, StunMessage* request,
                               const std::string& remoteUsername) override;
  // Every port gathers its local candidate.
  virtual void PrepareAddresses();
  // Makes the port's candidate this transport's and has the session send it.
  virtual void StampCandidate(Candidate* candidate);

  // A candidate of the peer for this protocol: connected from every port
  // that has an address (every relay port), once.
  void OnRemoteCandidate(const Candidate& remote);
  // False when an equal candidate (preference aside) is remembered already.
  bool RememberRemoteCandidate(const Candidate& remote);
  // The session destroys a connection of this transport: a ping from its
  // remote address is answered again.
  void OnConnectionDestroyed(Connection* connection);

  std::string protocol() const { return m_protocol; }
  int32_t preference() const { return m_preference; }
  void set_preference(int32_t preference) { m_preference = preference; }
  bool offerer() const { return m_offerer; }
  void set_offerer(bool offerer) { m_offerer = offerer; }
  bool IsRelay() const { return m_protocol == "relayudp"; }
  const std::vector<std::unique_ptr<Port>>& ports() const { return m_ports; }
  const std::vector<Candidate>& remote_candidates() const { return m_remote; }
  bool Answered(const talk_base::SocketAddress& address) const { return m_answered.count(address) != 0; }

 protected:
  // The networks with a gateway, in order.
  static std::vector<Network*> UsableNetworks(NetworkManager* networks);
  void AddPort(Port* port) { m_ports.emplace_back(port); }
  // Gives a connection made by a port to the session.
  void Adopt(Connection* connection);
  // Pairs a port with a remote candidate, or hands the candidate's preference
  // to the connection that the peer's ping already made for its address.
  void Connect(Port* port, const Candidate& remote, int origin);

 private:
  P2PSession* m_session;
  int32_t m_preference;
  bool m_offerer = false;
  std::vector<std::unique_ptr<Port>> m_ports;
  std::vector<Candidate> m_remote;
  std::set<talk_base::SocketAddress> m_answered;
  std::string m_protocol;
};

class P2PUDPTransport : public P2PTransport {
 public:
  P2PUDPTransport(P2PSession* session, NetworkManager* networks);
  ~P2PUDPTransport() override = default;
};

class P2PSTUNTransport : public P2PTransport {
 public:
  P2PSTUNTransport(P2PSession* session, NetworkManager* networks, const talk_base::SocketAddress& stunServer);
  ~P2PSTUNTransport() override = default;
};

class P2PRelayTransport : public P2PTransport {
 public:
  P2PRelayTransport(P2PSession* session, NetworkManager* networks, const talk_base::SocketAddress& relayServer);
  ~P2PRelayTransport() override = default;
};

}  // namespace mevo
