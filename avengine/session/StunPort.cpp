/*
 * Turns binding requests into a candidate: PrepareAddress queues the first request, the manager
 * hands each transmission back through OnSendRequest, and OnPacket offers incoming datagrams to
 * the manager before treating them as peer traffic. A success reply leads to AddLocalCandidate; an
 * error or a time-out queues a fresh request. The port keeps a socket and a last error of its own
 * beside the base's private ones.
 */
#include "avengine/session/StunPort.h"

#include "avengine/session/P2PSocketTable.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"

namespace mevo {

StunPort::StunPort(P2PMessageQueue* queue, P2PSocketTable* sockets, Network* network, PortOwner* transport,
                   const talk_base::SocketAddress& local, const talk_base::SocketAddress& server)
    : UDPPort(STUN_PORT_TYPE, queue, network, transport, local),
      m_sockets(sockets),
      m_server(server),
      m_requests(queue) {
  if (m_sockets) m_socket = m_sockets->Open(this, local.IPAsString().c_str(), local.port());
  m_requests.SignalSendPacket.connect(this, &StunPort::OnSendRequest);
}

StunPort::~StunPort() {
  // The base was built without a socket table, so its destructor closes nothing and the socket has
  // to be closed here.
  if (m_sockets) m_sockets->Close(this);
  // The requests go with m_requests.
}

// The cast holds only while every request put into requests() is a StunPortBindingRequest.
void StunPort::OnSendRequest(const void* data, unsigned size, StunRequest* request) {
  // A lost transmission is made good by the next one.
  SendOn(m_socket, data, size, static_cast<StunPortBindingRequest*>(request)->server());
}

void StunPort::PrepareAddress() { m_requests.Send(new StunPortBindingRequest(this, true, m_server)); }

int StunPort::SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool) {
  const int sent = SendOn(m_socket, data, size, address);
  // SendOn records the failure in the base's own field, which this class's LastError does not
  // read.
  if (sent < 0) m_error = -1;
  return sent;
}

void StunPort::OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) {
  if (m_requests.HandleReply(data, size)) return;
  UDPPort::OnPacket(data, size, address);
}

StunPortBindingRequest::StunPortBindingRequest(StunPort* port, bool retry, const talk_base::SocketAddress& server)
    : m_port(port), m_retry(retry), m_server(server), m_start(GetTickCount()) {}

void StunPortBindingRequest::BuildRequest(StunMessage* message) { message->SetType(STUN_BINDING_REQUEST); }

void StunPortBindingRequest::OnSuccessResponse(StunMessage* message) {
  const StunAddressAttribute* mapped = message->GetAddress(STUN_ATTR_MAPPED_ADDRESS);
  if (!mapped || mapped->family() != kStunAddressFamilyIPv4) return;
  m_port->AddLocalCandidate(talk_base::SocketAddress(mapped->ip(), mapped->port()), "udp", true);
}

void StunPortBindingRequest::OnErrorResponse(StunMessage*) { Retry(kStunRetryAfterErrorMs); }

void StunPortBindingRequest::OnTimedOut() { Retry(kStunRetryAfterTimeoutMs); }

void StunPortBindingRequest::Retry(int delayMs) {
  // m_start belongs to one request, and each retry is a new request with a new start and
  // transaction id. One that times out 9,500 ms after its first transmission is well under the
  // limit, so the server is asked again.
  if (!m_retry || GetTickCount() - m_start > kStunRetryLimitMs) return;
  m_port->requests().SendAfter(new StunPortBindingRequest(m_port, true, m_server), delayMs);
}

}  // namespace mevo
