// One local transport address of a peer-to-peer session: a UDP socket on one
// adapter, its public address learnt from a STUN server, or an allocation on
// the relay (the subclasses). The base keeps what every port shares: the
// candidates it offers, the random username fragment and password that name
// it in connectivity checks, its connections by remote address, and the STUN
// handling of binding requests and replies addressed to it by username.
//
// A port lives on the P2P worker and is owned by its transport (through
// PortOwner); it is destroyed with its transport, on the thread that destroys
// the session. Connections in its table belong to the session.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "avengine/session/Candidate.h"
#include "avengine/session/MessageHandler.h"
#include "avengine/session/Sigslot.h"
#include "avengine/session/SocketAddress.h"
#include "avengine/session/StunMessage.h"

namespace mevo {

class Connection;
class Network;
class P2PMessageQueue;
class P2PSession;
class Port;

// The port types, as candidates carry them.
extern const char LOCAL_PORT_TYPE[];  // "local"
extern const char STUN_PORT_TYPE[];   // "stun"
extern const char RELAY_PORT_TYPE[];  // "relay"

// The origin given to CreateConnection.
constexpr int kOriginThisPort = 0;   // the port just produced a local candidate
constexpr int kOriginOtherPort = 1;  // a remote candidate, or an unknown address, is connected

// Implemented by the transport that owns the port.
class PortOwner {
 public:
  // The port has a new final candidate: the one stored in its list, which
  // the owner may stamp in place.
  virtual void OnCandidateReady(Port* port, Candidate* candidate) = 0;
  virtual P2PSession* Session() = 0;
  // A binding request for the port from an address without a connection;
  // the owner takes the message.
  virtual void OnReceiveUnknownAddress(Port* port, const talk_base::SocketAddress& address, StunMessage* request,
                                       const std::string& remoteUsername) = 0;

 protected:
  ~PortOwner() = default;
};

class Port : public talk_base::MessageHandler, public sigslot::has_slots {
 public:
  // Makes the username fragment and the password.
  Port(const std::string& type, Network* network, PortOwner* owner, P2PMessageQueue* queue);
  // Clears the port's queued messages and forgets its connections without
  // destroying them.
  ~Port() override;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  void OnMessage(Message*) override {}
  std::string Name() override { return std::string(); }

  virtual void PrepareAddress() = 0;
  virtual Connection* CreateConnection(const Candidate& remote, int origin) = 0;
  // The byte count sent, or a negative value; `payload` is false for STUN.
  virtual int SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool payload) = 0;
  virtual int LastError() = 0;
  // A datagram from an address without a connection: binding requests go
  // to the owner, everything else is dropped.
  virtual void OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address);

  const std::string& type() const { return m_type; }
  Network* network() const { return m_network; }
  PortOwner* owner() const { return m_owner; }
  P2PMessageQueue* queue() const { return m_queue; }
  const std::string& username_fragment() const { return m_usernameFragment; }
  void set_username_fragment(const std::string& fragment) { m_usernameFragment = fragment; }
  const std::string& password() const { return m_password; }
  void set_password(const std::string& password) { m_password = password; }
  const std::vector<Candidate>& candidates() const { return m_candidates; }

  // Offers an address: nothing happens when a candidate with the same
  // address text is there; a final one is told to the owner.
  void AddLocalCandidate(const talk_base::SocketAddress& address, const std::string& protocol, bool final);

  Connection* FindConnection(const talk_base::SocketAddress& remote) const;
  // Enters the connection under its remote candidate's address, in place of
  // any earlier one there.
  void AddConnection(Connection* connection);
  // Clears the connection's queued messages and takes it out of the table,
  // where it is still the one entered for its address.
  void ForgetConnection(Connection* connection);

  // Whether the datagram is STUN (the whole of it one message). A binding
  // request addressed to this port, or a binding reply to it, is handed out
  // in `out` (the caller owns it) with the peer's fragment in
  // `remoteUsername`; a request not addressed to it is answered with 400.
  // Anything else that is STUN is discarded (`out` null).
  bool ParseStunPacket(const char* data, size_t size, const talk_base::SocketAddress& remote, StunMessage** out,
                       std::string* remoteUsername);
  // USERNAME echoed, then MAPPED-ADDRESS of `remote`; a connection of that
  // address has heard a ping now and becomes readable.
  void SendBindingResponse(StunMessage* request, const talk_base::SocketAddress& remote);
  // USERNAME echoed when the request has one, then ERROR-CODE.
  void SendBindingErrorResponse(StunMessage* request, const talk_base::SocketAddress& remote, int code,
                                const std::string& reason);

 private:
  // Writes the message and sends it as STUN.
  void SendStun(const StunMessage& message, const talk_base::SocketAddress& remote);

  std::string m_type;
  Network* m_network;
  PortOwner* m_owner;
  P2PMessageQueue* m_queue;
  std::string m_usernameFragment;
  std::string m_password;
  std::vector<Candidate> m_candidates;
  std::map<talk_base::SocketAddress, Connection*> m_connections;
};

}  // namespace mevo
