/*
 * Keeps a port's candidates and its connections by remote address, and screens the STUN traffic
 * that no connection has claimed. A datagram goes from OnPacket to ParseStunPacket, which compares
 * its username with the port's own fragment and then hands the message out, answers with an error
 * or swallows it; a binding request that passes ends with the owner. Replies are built here and
 * leave through the subclass's SendTo. The queue, network and owner may each be null, and every
 * use of them here checks for that.
 */
#include "avengine/session/Port.h"

#include <memory>

#include "avengine/session/ByteBuffer.h"
#include "avengine/session/Connection.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/Random.h"
#include "platform/core/Tick.h"

namespace mevo {

const char LOCAL_PORT_TYPE[] = "local";
const char STUN_PORT_TYPE[] = "stun";
const char RELAY_PORT_TYPE[] = "relay";

namespace {

constexpr uint32_t kFragmentLength = 16;

}  // namespace

Port::Port(const std::string& type, Network* network, PortOwner* owner, P2PMessageQueue* queue)
    : m_type(type),
      m_network(network),
      m_owner(owner),
      m_queue(queue),
      m_usernameFragment(CreateRandomString(kFragmentLength)),
      m_password(CreateRandomString(kFragmentLength)) {}

Port::~Port() {
  // Done while the port still exists, so that no queued message is left naming a destroyed
  // handler.
  if (m_queue) m_queue->Clear(this);
  m_connections.clear();
}

void Port::AddLocalCandidate(const talk_base::SocketAddress& address, const std::string& protocol, bool final) {
  Candidate c;
  c.set_type(m_type);
  c.set_protocol(protocol);
  c.set_address(address);
  c.set_username(m_usernameFragment);
  c.set_password(m_password);
  if (m_network) c.set_network_name(m_network->name());
  const std::string text = address.ToString();
  // The address text alone decides: the same address offered again under another protocol, or now
  // marked final, neither adds a candidate nor tells the owner.
  for (const Candidate& known : m_candidates)
    if (known.address().ToString() == text) return;
  m_candidates.push_back(c);
  // The pointer leads into the vector, so it holds only until another candidate is added and the
  // storage may move.
  if (final && m_owner) m_owner->OnCandidateReady(this, &m_candidates.back());
}

Connection* Port::FindConnection(const talk_base::SocketAddress& remote) const {
  auto it = m_connections.find(remote);
  return it == m_connections.end() ? nullptr : it->second;
}

void Port::AddConnection(Connection* connection) {
  // Not operator[]: see P2PSocketTable::Open.
  auto [it, fresh] = m_connections.insert({connection->remote_candidate().address(), connection});
  // insert leaves an existing entry untouched, so the replacement is made here. The earlier
  // connection is not destroyed; it just can no longer be found through this table.
  if (!fresh) it->second = connection;
}

void Port::ForgetConnection(Connection* connection) {
  if (m_queue) m_queue->Clear(connection);
  // A newer connection may have taken the address (the relay port enters
  // one per relayed peer): its route stays.
  auto it = m_connections.find(connection->remote_candidate().address());
  if (it != m_connections.end() && it->second == connection) m_connections.erase(it);
}

// The result says only whether the datagram was STUN; a caller must also test `out`, which stays
// null for messages that were answered or discarded here. Until release() the unique_ptr owns the
// message, so each early return frees it.
bool Port::ParseStunPacket(const char* data, size_t size, const talk_base::SocketAddress& remote, StunMessage** out,
                           std::string* remoteUsername) {
  *out = nullptr;
  remoteUsername->clear();
  if (size > kStunHeaderSize + 0xFFFF) return false;  // no STUN message is that long
  ByteBuffer buf(data, static_cast<uint32_t>(size));
  auto message = std::make_unique<StunMessage>();
  if (!message->Read(&buf) || buf.Length() != 0) return false;

  const StunByteStringAttribute* user = message->GetByteString(STUN_ATTR_USERNAME);
  const std::string username = user ? user->bytes() : std::string();
  const std::string& fragment = m_usernameFragment;
  // Guards the subtraction in the reply case: with a 16-character fragment, a 10-character
  // username would make size() - 16 wrap round to a huge position.
  const bool long_enough = username.size() >= fragment.size();

  switch (message->type()) {
    case STUN_BINDING_REQUEST:
      // A request names its receiver first. If this port's fragment were "abcd", the username
      // "abcdwxyz" would match and leave "wxyz" as the peer's.
      if (long_enough && username.compare(0, fragment.size(), fragment) == 0) {
        *remoteUsername = username.substr(fragment.size());
        *out = message.release();
      } else {
        SendBindingErrorResponse(message.get(), remote, STUN_ERROR_BAD_REQUEST, STUN_ERROR_REASON_BAD_REQUEST);
      }
      return true;
    case STUN_BINDING_RESPONSE:
    case STUN_BINDING_ERROR_RESPONSE:
      // A reply echoes the request's username, so the port that asked finds its own fragment at
      // the end: for "abcd", the username "wxyzabcd" gives the peer "wxyz".
      if (long_enough && username.compare(username.size() - fragment.size(), fragment.size(), fragment) == 0) {
        // An error response without an error code is dropped, though it still counts as STUN.
        if (message->type() == STUN_BINDING_RESPONSE || message->GetErrorCode()) {
          *remoteUsername = username.substr(0, username.size() - fragment.size());
          *out = message.release();
        }
      }
      return true;
    default:
      return true;
  }
}

void Port::OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) {
  StunMessage* message = nullptr;
  std::string remoteUsername;
  if (!ParseStunPacket(data, size, address, &message, &remoteUsername)) return;
  if (!message) return;
  // The owner takes the message over here, hence the return before the delete. Replies, and
  // requests when there is no owner, are freed below.
  if (message->type() == STUN_BINDING_REQUEST && m_owner) {
    m_owner->OnReceiveUnknownAddress(this, address, message, remoteUsername);
    return;
  }
  delete message;
}

void Port::SendStun(const StunMessage& message, const talk_base::SocketAddress& remote) {
  ByteBuffer buf;
  message.Write(&buf);
  SendTo(buf.Data(), buf.Length(), remote, false);  // a lost reply is asked for again
}

void Port::SendBindingResponse(StunMessage* request, const talk_base::SocketAddress& remote) {
  StunMessage response;
  response.SetType(STUN_BINDING_RESPONSE);
  // The requester pairs the reply with its pending request by this id, so it must be copied
  // unchanged.
  response.SetTransactionID(request->transaction_id());
  // The echo has to be exact: the requester's ParseStunPacket looks for its own fragment at the
  // end of it.
  if (const StunByteStringAttribute* user = request->GetByteString(STUN_ATTR_USERNAME)) {
    StunByteStringAttribute* echo = StunAttribute::CreateByteString(STUN_ATTR_USERNAME);
    echo->CopyBytes(user->bytes());
    response.AddAttribute(echo);
  }
  StunAddressAttribute* mapped = StunAttribute::CreateAddress(STUN_ATTR_MAPPED_ADDRESS);
  mapped->SetFamily(kStunAddressFamilyIPv4);
  mapped->SetPort(remote.port());
  mapped->SetIP(remote.ip());
  response.AddAttribute(mapped);
  SendStun(response, remote);

  // Runs whether or not the reply could be sent, since it is the arrival of the request that shows
  // the peer can be heard.
  if (Connection* connection = FindConnection(remote)) {
    connection->set_last_ping_received(GetTickCount());
    connection->set_read_state(Connection::READ_READABLE);
  }
}

// Unlike the success response, this leaves any connection of that address as it is: a refused
// request does not count as a ping.
void Port::SendBindingErrorResponse(StunMessage* request, const talk_base::SocketAddress& remote, int code,
                                    const std::string& reason) {
  StunMessage response;
  response.SetType(STUN_BINDING_ERROR_RESPONSE);
  response.SetTransactionID(request->transaction_id());
  if (const StunByteStringAttribute* user = request->GetByteString(STUN_ATTR_USERNAME)) {
    StunByteStringAttribute* echo = StunAttribute::CreateByteString(STUN_ATTR_USERNAME);
    echo->CopyBytes(user->bytes());
    response.AddAttribute(echo);
  }
  StunErrorCodeAttribute* error = StunAttribute::CreateErrorCode();
  error->SetErrorCode(static_cast<uint32_t>(code));
  error->SetReason(reason);
  response.AddAttribute(error);
  SendStun(response, remote);
}

}  // namespace mevo
