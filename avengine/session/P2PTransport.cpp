/*
 * Builds the ports of one protocol and joins them to the peer's addresses. The derived
 * constructors create the ports; PrepareAddresses starts them, and a port reports back through
 * OnCandidateReady. Local and remote candidates can arrive in either order, so both
 * OnCandidateReady and OnRemoteCandidate do the pairing, sharing the list of remembered remote
 * candidates. A ping from an unconnected address takes a third path, OnReceiveUnknownAddress. All
 * three hand the connections they make to Adopt, which passes them to the session.
 */
#include "avengine/session/P2PTransport.h"

#include "avengine/session/Connection.h"
#include "avengine/session/MevoLog.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/Random.h"
#include "avengine/session/RelayPort.h"
#include "avengine/session/StunPort.h"
#include "avengine/session/UDPPort.h"

namespace mevo {

// The constructors below pick these by index, and IsRelay compares with the literal "relayudp", so
// a changed third entry would turn off the relay's special cases.
const char* const kTransportNames[3] = {"udp", "stunudp", "relayudp"};

namespace {

constexpr uint32_t kRelayCredentialLength = 16;
constexpr int kServerErrorCode = 500;
const char kServerErrorReason[] = "SERVER ERROR";

}  // namespace

P2PTransport::P2PTransport(P2PSession* session, const char* protocol, int32_t preference)
    : m_session(session), m_preference(preference), m_protocol(protocol) {}

P2PTransport::~P2PTransport() {
  m_ports.clear();
  m_remote.clear();
  m_answered.clear();
}

std::vector<Network*> P2PTransport::UsableNetworks(NetworkManager* networks) {
  std::vector<Network*> all, usable;
  if (networks) networks->GetNetworks(all);
  for (Network* n : all)
    if (n->gateway_ip() != 0) usable.push_back(n);
  return usable;
}

void P2PTransport::PrepareAddresses() {
  for (auto& port : m_ports) port->PrepareAddress();
}

void P2PTransport::StampCandidate(Candidate* candidate) {
  candidate->set_type(LOCAL_PORT_TYPE);
  candidate->set_network_name("0");
  candidate->set_name("rtp");
  candidate->set_preference(m_preference);
  candidate->set_protocol(m_protocol);
  if (MevoLogOn())
    MevoLog("prepareaddress is  %s:%s  p = %d\n", candidate->address().IPAsString().c_str(),
            std::to_string(candidate->address().port()).c_str(), m_preference);
  if (m_session) m_session->SendCandidate(*candidate);
}

void P2PTransport::Adopt(Connection* connection) {
  if (!connection || !m_session) return;
  connection->set_owner(m_session);
  m_session->OnConnectionCreated(connection);
}

void P2PTransport::Connect(Port* port, const Candidate& remote, int origin) {
  Connection* connection = port->CreateConnection(remote, origin);
  // The peer's ping came before its candidate, and the connection it made
  // ranks by a guess of the peer's preference. Which of the two datagrams
  // comes first is a race between the host's signalling and the network;
  // once the candidate is here, the ranking is the same either way.
  if (connection && connection->remote_preference_guessed() &&
      connection->remote_candidate().username() == remote.username()) {
    // The session ranks by the stored preference, so the value has to change before the session is
    // told.
    connection->TakeRemotePreference(remote.preference());
    if (m_session) m_session->OnConnectionStateChange(port, connection);  // ranks again
  }
  Adopt(connection);
}

void P2PTransport::OnCandidateReady(Port* port, Candidate* candidate) {
  StampCandidate(candidate);
  // Picks up the remote candidates that OnRemoteCandidate skipped for this port while it had no
  // address.
  for (const Candidate& remote : m_remote) Connect(port, remote, kOriginThisPort);
}

bool P2PTransport::RememberRemoteCandidate(const Candidate& remote) {
  for (const Candidate& known : m_remote)
    if (known == remote) return false;
  m_remote.push_back(remote);
  return true;
}

void P2PTransport::OnRemoteCandidate(const Candidate& remote) {
  if (MevoLogOn())
    MevoLog("recv remote candidate is %s:%s performance = %d\n", remote.address().IPAsString().c_str(),
            std::to_string(remote.address().port()).c_str(), remote.preference());
  // Remembering comes before the port loop, so a port skipped below can still be paired later; a
  // repeated candidate stops here.
  if (!RememberRemoteCandidate(remote)) return;
  for (auto& port : m_ports) {
    // A relay port may connect before it has an address of its own: the
    // answerer's never gets one.
    if (port->candidates().empty() && !IsRelay()) continue;
    Connect(port.get(), remote, kOriginOtherPort);
  }
}

void P2PTransport::OnConnectionDestroyed(Connection* connection) {
  // Without this the insert in OnReceiveUnknownAddress would keep failing, and a ping from that
  // address would get no answer.
  m_answered.erase(connection->remote_candidate().address());
}

void P2PTransport::OnReceiveUnknownAddress(Port* port, const talk_base::SocketAddress& address, StunMessage* request,
                                           const std::string& remoteUsername) {
  // Takes ownership at once so each early return frees the request; the raw pointer stays usable
  // until the function ends.
  std::unique_ptr<StunMessage> owned(request);
  if (MevoLogOn())
    MevoLog("OnReceiveUnknownAddress %lu  %s, username=%s pref = %d protocal = %s\n",
            static_cast<unsigned long>(m_session ? m_session->uin() : 0), address.ToString().c_str(),
            remoteUsername.c_str(), m_preference, m_protocol.c_str());
  if (m_session) {
    // Only a strictly better path suppresses the answer: with a best remote preference of 10, a
    // ping on the relay transport at 8 is dropped, while one on a transport at 10 goes on.
    if (Connection* best = m_session->best(); best && best->remote_candidate().preference() > m_preference) {
      if (MevoLogOn()) MevoLog("has connect already.\n");
      return;
    }
  }

  // A signalled candidate with the same username supplies the remaining fields; its address is
  // then replaced by the one the ping came from. With no match the candidate starts from defaults.
  Candidate candidate;
  for (const Candidate& known : m_remote) {
    if (known.username() == remoteUsername) {
      candidate = known;
      break;
    }
  }
  candidate.set_username(remoteUsername);
  candidate.set_address(address);
  candidate.set_protocol(m_protocol);

  // A second ping from an address already entered ends here without a response.
  if (!m_answered.insert(address).second) return;
  Connection* connection = port->CreateConnection(candidate, kOriginOtherPort);
  if (!connection) {
    port->SendBindingErrorResponse(request, address, kServerErrorCode, kServerErrorReason);
    return;
  }
  const bool bonus = m_session && m_session->offerer() && IsRelay();
  // For a local preference of 8 the guess is 9 on an offerer's relay and 8 elsewhere. It must be
  // set before Adopt, which shows the connection to the session.
  connection->GuessRemotePreference(connection->LocalCandidate().preference() + (bonus ? 1 : 0));
  Adopt(connection);
  port->SendBindingResponse(request, address);
}

P2PUDPTransport::P2PUDPTransport(P2PSession* session, NetworkManager* networks)
    : P2PTransport(session, kTransportNames[0], kUdpPreference) {
  for (Network* n : UsableNetworks(networks))
    AddPort(new UDPPort(session->queue(), n, this, talk_base::SocketAddress(n->ip(), 0), session->sockets()));
}

P2PSTUNTransport::P2PSTUNTransport(P2PSession* session, NetworkManager* networks,
                                   const talk_base::SocketAddress& stunServer)
    : P2PTransport(session, kTransportNames[1], kStunPreference) {
  for (Network* n : UsableNetworks(networks))
    AddPort(new StunPort(session->queue(), session->sockets(), n, this, talk_base::SocketAddress(n->ip(), 0),
                         stunServer));
}

P2PRelayTransport::P2PRelayTransport(P2PSession* session, NetworkManager* networks,
                                     const talk_base::SocketAddress& relayServer)
    : P2PTransport(session, kTransportNames[2], kRelayPreference) {
  for (Network* n : UsableNetworks(networks)) {
    // Each network's port gets its own pair of random strings, and the relay server is added
    // before PrepareAddresses can reach the port.
    auto* port = new RelayPort(session->queue(), session->sockets(), n, this, talk_base::SocketAddress(n->ip(), 0),
                               CreateRandomString(kRelayCredentialLength),
                               CreateRandomString(kRelayCredentialLength), std::string());
    port->AddServerAddress(relayServer, kRelayProtoUdp);
    AddPort(port);
  }
}

}  // namespace mevo
