/*
 * Tracks whether a local and a remote candidate can reach each other, by sending STUN pings and
 * judging the replies. SendPing hands a ConnectionRequest to m_requests, whose signal leads back
 * to OnSendStunPacket and out through the port. OnPacket gives replies to m_requests, and the
 * request reports to OnPingResponse or OnPingErrorResponse. CheckTimeouts lowers the states when
 * answers stay away, so it has to be called repeatedly. The two state setters tell the owner of
 * each change.
 */
#include "avengine/session/Connection.h"

#include <memory>

#include "avengine/session/MevoLog.h"
#include "avengine/session/Port.h"
#include "platform/core/Tick.h"

namespace mevo {

Connection::Connection(P2PMessageQueue* queue, Port* port, size_t localCandidateIndex, const Candidate& remote)
    : m_queue(queue), m_port(port), m_localIndex(localCandidateIndex), m_remote(remote), m_requests(queue) {
  m_requests.SignalSendPacket.connect(this, &Connection::OnSendStunPacket);
}

Connection::~Connection() {
  if (m_port) m_port->ForgetConnection(this);
}

const Candidate& Connection::LocalCandidate() const {
  static const Candidate kNone;
  // The index is checked on each call; one past the port's list gives the shared empty candidate.
  if (!m_port || m_localIndex >= m_port->candidates().size()) return kNone;
  return m_port->candidates()[m_localIndex];
}

void Connection::set_read_state(ReadState state) {
  if (state == m_readState) return;
  m_readState = state;
  if (m_owner) m_owner->OnConnectionStateChange(m_port, this);
}

void Connection::set_write_state(WriteState state) {
  if (state == m_writeState) return;
  // Stored before the owner is told, so a callback that reads the state sees the new value.
  m_writeState = state;
  if (m_owner) m_owner->OnConnectionStateChange(m_port, this);
}

void Connection::OnSendStunPacket(const void* data, unsigned size, StunRequest*) {
  if (m_port) m_port->SendTo(data, size, m_remote.address(), false);
}

void Connection::SendPing(uint32_t now) {
  m_lastPingSent = now;
  // The front stays the oldest unanswered ping until OnPingResponse clears the list.
  m_pingsSinceLastResponse.push_back(now);
  auto request = std::make_unique<ConnectionRequest>(this);
  // A reply must find exactly this ping.
  while (m_requests.HasTransaction(request->id())) request = std::make_unique<ConnectionRequest>(this);
  m_requests.Send(request.release());
}

void Connection::CheckTimeouts(uint32_t now) {
  if (m_readState == READ_READABLE && now >= m_lastPingReceived + kReadTimeoutMs) set_read_state(READ_TIMEOUT);

  uint32_t estimate = kRttEstimateNoSampleMs;
  if (m_rttSamples > 0) {
    estimate = m_rtt * 2;
    if (estimate <= kRttEstimateMinMs) estimate = kRttEstimateMinMs;
    if (estimate >= kRttEstimateMaxMs) estimate = kRttEstimateMaxMs;
  }

  // Leaving writable takes three things: enough unanswered pings, the last of that count older
  // than the estimate, and the oldest one older than kUnreliableAfterMs. A measured m_rtt of 400
  // gives an estimate of 800 before the limits apply.
  if (m_writeState == WRITE_WRITABLE && m_pingsSinceLastResponse.size() >= kPingsBeforeUnreliable) {
    auto fifth = m_pingsSinceLastResponse.begin();
    std::advance(fifth, kPingsBeforeUnreliable - 1);
    if (*fifth + estimate < now && m_pingsSinceLastResponse.front() + kUnreliableAfterMs < now)
      set_write_state(WRITE_UNRELIABLE);
  }
  // Tests the state afresh, so one call can go from writable through unreliable to timed out.
  if (m_writeState == WRITE_UNRELIABLE && !m_pingsSinceLastResponse.empty() &&
      m_pingsSinceLastResponse.front() + kWriteTimeoutAfterMs < now)
    set_write_state(WRITE_TIMEOUT);
}

void Connection::OnPacket(const char* data, size_t size) {
  // A packet whose first byte is 3 skips STUN parsing and goes to the owner as data, as does one
  // the parser turns down.
  if (size > 0 && data[0] != 3 && m_port) {
    StunMessage* raw = nullptr;
    std::string remoteUsername;
    if (m_port->ParseStunPacket(data, size, m_remote.address(), &raw, &remoteUsername)) {
      std::unique_ptr<StunMessage> message(raw);
      if (!message) return;
      if (remoteUsername != m_remote.username()) {
        MevoLog("remote_username != remote_candidate_.username()\n");
        if (message->type() == STUN_BINDING_REQUEST)
          m_port->SendBindingErrorResponse(message.get(), m_remote.address(), STUN_ERROR_BAD_REQUEST,
                                           STUN_ERROR_REASON_BAD_REQUEST);
        return;
      }
      if (message->type() == STUN_BINDING_REQUEST) {
        m_port->SendBindingResponse(message.get(), m_remote.address());
        // A request from the peer lifts a timed-out connection only to unreliable; writable takes
        // an answer to our own ping.
        if (m_writeState == WRITE_TIMEOUT) set_write_state(WRITE_UNRELIABLE);
      } else if (message->type() == STUN_BINDING_RESPONSE || message->type() == STUN_BINDING_ERROR_RESPONSE) {
        m_requests.HandleReply(message.get());
      }
      return;
    }
  }
  m_bytesReceived += static_cast<uint32_t>(size);
  if (m_owner) m_owner->OnConnectionData(this, data, size);
  if (m_writeState == WRITE_TIMEOUT) set_write_state(WRITE_UNRELIABLE);
}

void Connection::OnPingResponse(StunMessage* message, uint32_t sample) {
  if (message->type() != STUN_BINDING_RESPONSE || !m_port) return;
  const StunByteStringAttribute* user = message->GetByteString(STUN_ATTR_USERNAME);
  const std::string& fragment = m_port->username_fragment();
  // The name must end in our fragment and have something before it: with fragment "ab", "xyab"
  // passes and "ab" does not.
  if (!user || user->bytes().size() <= fragment.size() ||
      user->bytes().compare(user->bytes().size() - fragment.size(), fragment.size(), fragment) != 0)
    return;
  set_write_state(WRITE_WRITABLE);
  m_pingsSinceLastResponse.clear();
  ++m_rttSamples;
  // The new sample weighs a quarter: with m_rtt 100 and a sample of 200 the result is (200 + 300)
  // / 4 = 125.
  m_rtt = (sample + 3 * m_rtt) / 4;
}

void Connection::OnPingErrorResponse(StunMessage* message) {
  if (const StunErrorCodeAttribute* error = message->GetErrorCode()) {
    switch (error->error_code()) {
      case STUN_ERROR_UNAUTHORIZED:
      case STUN_ERROR_UNKNOWN_ATTRIBUTE:
      case STUN_ERROR_STALE_CREDENTIALS:
      case STUN_ERROR_SERVER_ERROR:
        return;  // passing troubles: the next ping may well succeed
      default:
        break;
    }
  }
  // Other codes, and an error without a code, time the connection out at once.
  set_write_state(WRITE_TIMEOUT);
}

int ProxyConnection::Send(const void* data, size_t size) {
  if (!port()) return -1;
  const int sent = port()->SendTo(data, size, remote_candidate().address(), true);
  if (sent > 0)
    AddBytesSent(static_cast<uint32_t>(sent));
  else
    m_error = port()->LastError();
  return sent;
}

void ConnectionRequest::BuildRequest(StunMessage* message) {
  message->SetType(STUN_BINDING_REQUEST);
  StunByteStringAttribute* user = StunAttribute::CreateByteString(STUN_ATTR_USERNAME);
  // The order matters: the peer's name first and our fragment last, since OnPingResponse looks for
  // the fragment at the end.
  user->CopyBytes(m_connection->remote_candidate().username() + m_connection->port()->username_fragment());
  message->AddAttribute(user);
}

void ConnectionRequest::OnSuccessResponse(StunMessage* message) {
  m_connection->OnPingResponse(message, MillisecondsSinceSend());
}

void ConnectionRequest::OnErrorResponse(StunMessage* message) { m_connection->OnPingErrorResponse(message); }

int ConnectionRequest::NextRetransmitDelay() {
  // The flag is set on the first call and the delay does not grow; further attempts are new
  // requests made by SendPing.
  m_timeout = true;
  return kPingLifetimeMs;
}

}  // namespace mevo
