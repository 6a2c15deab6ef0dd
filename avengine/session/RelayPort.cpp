/*
 * Obtains a relayed address for an offerer and carries traffic to peers over one socket per
 * destination. PrepareAddress has the first entry send an AllocateRequest; a successful answer
 * runs through OnConnect, which adds the candidate and lets SetReady tell the owner. A time-out
 * moves the entry to the next server with a new socket. Incoming datagrams are told apart by the
 * magic cookie: server messages go to the pending requests, the rest to a connection or the base
 * port. Servers must be added before PrepareAddress, or there is nobody to ask.
 */
#include "avengine/session/RelayPort.h"

#include <cstring>

#include "avengine/session/Connection.h"
#include "avengine/session/MevoLog.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSocketTable.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"

namespace mevo {

namespace net = plat::net;

namespace {

// The early relay protocol's cookie; every server message carries it first.
const char kDefaultCookie[] = "\x72\xC6\x4B\xC6";
// A 20-byte STUN header and the 4-byte head of the first attribute come before the cookie's value.
constexpr size_t kCookieOffset = 24;

}  // namespace

// --- RelayPort ---------------------------------------------------------------

RelayPort::RelayPort(P2PMessageQueue* queue, P2PSocketTable* sockets, Network* network, PortOwner* transport,
                     const talk_base::SocketAddress& local, const std::string& usernameFragment,
                     const std::string& password, const std::string& magicCookie)
    : Port(RELAY_PORT_TYPE, network, transport, queue),
      m_sockets(sockets),
      m_local(local),
      m_cookie(magicCookie.empty() ? std::string(kDefaultCookie, 4) : magicCookie) {
  // The base constructor has just made a random pair; the caller's replaces it before any
  // candidate can copy it.
  set_username_fragment(usernameFragment);
  set_password(password);
  // The first entry starts without a destination and takes the first address given to SendTo. It
  // is made in the body because its constructor reads the queue and the socket table back through
  // this port.
  m_entries.push_back(std::make_unique<RelayEntry>(this, talk_base::SocketAddress(), m_local));
  if (MevoLogOn()) MevoLog("create port for username = %s\n", usernameFragment.c_str());
}

RelayPort::~RelayPort() {
  // The entries go first because their destructors call back into the port for the socket table,
  // which must still be there.
  m_entries.clear();
  if (queue()) queue()->Clear(this);
}

void RelayPort::AddServerAddress(const talk_base::SocketAddress& address, int protocol) {
  m_servers.emplace_back(address, protocol);
}

// The pointer leads into the vector and holds only until another server is added.
// HandleConnectFailure relies on the null past the end to know when to wrap round.
const std::pair<talk_base::SocketAddress, int>* RelayPort::GetServerAddress(uint32_t index) const {
  return index < m_servers.size() ? &m_servers[index] : nullptr;
}

uint32_t RelayPort::SessionUin() {
  P2PSession* session = owner() ? owner()->Session() : nullptr;
  return session ? session->uin() : 0;
}

bool RelayPort::SessionIsOfferer() {
  P2PSession* session = owner() ? owner()->Session() : nullptr;
  return session && session->offerer();
}

void RelayPort::PrepareAddress() {
  if (!m_entries.empty()) m_entries.front()->Connect();
  // Lets SetReady tell the owner again after a new round of allocation.
  m_ready = false;
}

Connection* RelayPort::CreateConnection(const Candidate& remote, int) {
  if (remote.protocol() != "relayudp" || remote.type() == type()) return nullptr;
  // Stays 0 when the port has no candidate of that protocol, as on an answerer, which never
  // allocates.
  size_t index = 0;
  for (size_t i = 0; i < candidates().size(); ++i) {
    if (candidates()[i].protocol() == remote.protocol()) {
      index = i;
      break;
    }
  }
  if (MevoLogOn())
    MevoLog("create ProxyConnection for dst %d, address = %s\n", static_cast<int>(SessionUin()),
            remote.address().ToString().c_str());
  // No look-up first: a new connection replaces the older one in the table,
  // while the session keeps the one it was handed.
  Connection* connection = new ProxyConnection(queue(), this, index, remote);
  AddConnection(connection);
  return connection;
}

int RelayPort::SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool payload) {
  RelayEntry* chosen = nullptr;
  for (auto& entry : m_entries) {
    // An entry without a destination is claimed by whichever address comes first, even by a STUN
    // message. Say A is sent to first and takes the first entry: payload for B then finds no match
    // and gets an entry of its own, while STUN for B returns -1 until that entry exists.
    if (entry->destination().ip() == 0) {
      entry->set_destination(address);
      chosen = entry.get();
      break;
    }
    if (entry->destination() == address) {
      chosen = entry.get();
      break;
    }
  }
  if (!chosen) {
    // STUN messages of ports do not make entries.
    if (!payload) return -1;
    auto entry = std::make_unique<RelayEntry>(this, address, m_local);
    // Starts at the server the first entry has reached, rather than going again through those that
    // timed out.
    if (!m_entries.empty()) entry->set_server_index(m_entries.front()->server_index());
    entry->Connect();
    chosen = entry.get();
    m_entries.push_back(std::move(entry));
  }
  const int sent = chosen->SendRaw(data, size, &address);
  // A datagram goes out whole or not at all, so any positive count is reported as the full size.
  if (sent > 0) return static_cast<int>(size);
  // The relay port reports no error of its own; the connection sees −1.
  m_error = 0;
  return -1;
}

void RelayPort::OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) {
  if (!m_entries.empty()) m_entries.front()->OnPacket(data, size, address);
}

void RelayPort::OnPeerPacket(const char* data, size_t size, const talk_base::SocketAddress& address) {
  const bool log = MevoLogOn();
  const unsigned long uin = SessionUin();
  if (log) {
    // Copied rather than read through a cast, as the data may not be aligned for a 16-bit read; a
    // datagram shorter than 2 bytes is logged as 0.
    uint16_t first = 0;
    if (size >= 2) std::memcpy(&first, data, 2);
    MevoLog("recv packet from %lu fword = %d, remote address = %s\n", uin, first, address.ToString().c_str());
  }
  if (Connection* connection = FindConnection(address)) {
    if (log) MevoLog("find conn for dst %lu\n", uin);
    connection->OnPacket(data, size);
    return;
  }
  if (log) MevoLog("can't find conn for %lu\n", uin);
  Port::OnPacket(data, size, address);
}

void RelayPort::AddRelayCandidate(const talk_base::SocketAddress& address) {
  for (const Candidate& c : candidates())
    if (c.address() == address && c.protocol() == "relayudp") return;
  // Not final, because AddLocalCandidate would then tell the owner at once; that is left to
  // SetReady, which does it only once per PrepareAddress.
  AddLocalCandidate(address, "relayudp", false);
}

void RelayPort::SetReady() {
  if (m_ready) return;
  // Set before the owner is called, so that a call back into SetReady returns at once.
  m_ready = true;
  if (owner() && !candidates().empty())
    owner()->OnCandidateReady(this, const_cast<Candidate*>(&candidates().back()));
}

// --- RelayEntry --------------------------------------------------------------

RelayEntry::RelayEntry(RelayPort* port, const talk_base::SocketAddress& destination,
                       const talk_base::SocketAddress& local)
    : m_port(port), m_destination(destination), m_local(local), m_requests(port->queue()) {
  // The socket is registered for the port, not the entry, so what it receives arrives at
  // RelayPort::OnPacket.
  OpenSocket();
  // Must be connected before the first Connect(): the request manager has no socket and sends only
  // through this signal.
  m_requests.SignalSendPacket.connect(this, &RelayEntry::OnSendToServer);
}

RelayEntry::~RelayEntry() {
  if (m_socket >= 0 && m_port->sockets()) m_port->sockets()->CloseSocket(m_socket);
  m_socket = -1;
  // The pending requests go with m_requests.
}

void RelayEntry::OpenSocket() {
  // Without a socket table m_socket stays -1, and SendRaw then fails without touching the network.
  if (m_port->sockets()) m_socket = m_port->sockets()->Open(m_port, m_local.IPAsString().c_str(), 0);
}

void RelayEntry::OnSendToServer(const void* data, unsigned size, StunRequest*) { SendRaw(data, size, nullptr); }

int RelayEntry::SendRaw(const void* data, size_t size, const talk_base::SocketAddress* to) {
  if (!to) {
    const auto* server = m_port->GetServerAddress(m_serverIndex);
    if (!server) return -1;
    to = &server->first;
  }
  sockaddr_in addr{};
  to->ToSockAddr(&addr);
  const int sent = m_socket < 0 ? -1
                                : net::sendto(static_cast<net::SOCKET>(m_socket), static_cast<const char*>(data),
                                              static_cast<int>(size), 0, reinterpret_cast<const sockaddr*>(&addr),
                                              sizeof addr);
  // A result of 0 counts as a failure too, as it does in RelayPort::SendTo. The mark stays after a
  // later success.
  if (sent <= 0) m_error = -1;
  return sent;
}

void RelayEntry::Connect() {
  // An answerer never allocates: it reaches the offerer's relayed address.
  if (!m_port->SessionIsOfferer()) return;
  const auto* server = m_port->GetServerAddress(m_serverIndex);
  if (!server || server->second == 3 || server->second == 4) return;
  m_requests.Send(new AllocateRequest(this));
}

// The candidate has to be added before SetReady, which announces the last one in the list and
// would find none on the first allocation.
void RelayEntry::OnConnect(const talk_base::SocketAddress& relayed) {
  m_connected = true;
  m_port->AddRelayCandidate(relayed);
  m_port->SetReady();
}

// Asks the same server again after 600,000 ms, which is ten minutes; unlike a time-out, an error
// neither changes the server nor counts as a failure.
void RelayEntry::ScheduleAllocate() { m_requests.SendAfter(new AllocateRequest(this), kRelayRetryAfterErrorMs); }

void RelayEntry::HandleConnectFailure() {
  m_connected = false;
  if (m_socket >= 0 && m_port->sockets()) m_port->sockets()->CloseSocket(m_socket);
  m_socket = -1;
  m_requests.ForgetAll();
  // A fresh socket bound like the first: the retry needs one, and the
  // entry's data to its destination still flows from it after the last try.
  OpenSocket();
  ++m_serverIndex;
  // Wraps round after the last server: with three of them the index runs 0, 1, 2, and then 3 has
  // no address and becomes 0.
  if (!m_port->GetServerAddress(m_serverIndex)) m_serverIndex = 0;
  ++m_failures;
  // Failures 1 to 9 each bring another attempt and the tenth brings none. A successful allocation
  // does not reset the count, so the limit holds for the entry's whole life.
  if (m_failures < kRelayMaxFailures) Connect();
}

void RelayEntry::OnPacket(const char* data, size_t size, const talk_base::SocketAddress& remote) {
  const std::string& cookie = m_port->magic_cookie();
  // The length test comes first so that memcmp stays inside the datagram: with a 4-byte cookie
  // anything under 28 bytes is taken as a peer's.
  if (size < kCookieOffset + cookie.size() || std::memcmp(data + kCookieOffset, cookie.data(), cookie.size()) != 0) {
    m_port->OnPeerPacket(data, size, remote);
    return;
  }
  // A server message that does not parse or answers nothing pending is
  // dropped.
  m_requests.HandleReply(data, size);
}

// --- AllocateRequest ---------------------------------------------------------

AllocateRequest::AllocateRequest(RelayEntry* entry) : m_entry(entry), m_start(GetTickCount()) {}

void AllocateRequest::BuildRequest(StunMessage* message) {
  message->SetType(STUN_ALLOCATE_REQUEST);
  StunByteStringAttribute* cookie = StunAttribute::CreateByteString(STUN_ATTR_MAGIC_COOKIE);
  cookie->CopyBytes(m_entry->port()->magic_cookie());
  // The cookie goes in first, the same place where RelayEntry::OnPacket looks for it in the
  // server's messages.
  message->AddAttribute(cookie);
  StunByteStringAttribute* username = StunAttribute::CreateByteString(STUN_ATTR_USERNAME);
  username->CopyBytes(m_entry->port()->username_fragment());
  message->AddAttribute(username);
}

int AllocateRequest::NextRetransmitDelay() {
  // A count of 0 would give a factor of 1, so it is raised to 2 and the first two delays are
  // equal. Counts 2, 3 and 4 give 4, 8 and 16; the five delays add up to 3,200 ms.
  const int factor = m_count < 1 ? 2 : (1 << m_count);
  ++m_count;
  // Tested after the increment, so the fifth call sets the flag and still returns its own delay of
  // 1,600 ms.
  if (m_count >= kAllocateSends) m_timeout = true;
  return factor * 100;
}

void AllocateRequest::OnSuccessResponse(StunMessage* message) {
  // In an allocate response this attribute holds the address the relay has allocated, not the
  // sender's own as in a binding response.
  const StunAddressAttribute* mapped = message->GetAddress(STUN_ATTR_MAPPED_ADDRESS);
  if (!mapped || mapped->family() != kStunAddressFamilyIPv4) return;
  m_entry->OnConnect(talk_base::SocketAddress(mapped->ip(), mapped->port()));
}

void AllocateRequest::OnErrorResponse(StunMessage*) {
  // The unsigned difference stays right when the 32-bit tick count wraps: from 0xFFFFFF00 to
  // 0x00000100 it is 512 ms. An error that arrives after the window schedules nothing.
  if (GetTickCount() - m_start <= kRelayErrorWindowMs) m_entry->ScheduleAllocate();
}

// Reached when no answer came to any of the sends; unlike an error answer, this changes the server
// and the socket.
void AllocateRequest::OnTimedOut() { m_entry->HandleConnectFailure(); }

}  // namespace mevo
