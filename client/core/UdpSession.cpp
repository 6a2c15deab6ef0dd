/*
 * Runs one client session over UDP and adds the reliability UDP lacks. A request goes from
 * createPacket through sendPacket into m_sendQueue, where it stays until ackPacket removes it or
 * checkSendQueue gives it up. Incoming datagrams go through onReceive and onPacketReceived to the
 * link's queue, and come back later through dispatchPacket to a parser. connect must come first:
 * it makes the socket, session id and server address that sending and the accept checks rely on.
 */
#include "client/core/UdpSession.h"

#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "client/core/MySocket.h"
#include "client/core/NuqLink.h"
#include "client/core/ServerProbe.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/sys/Random.h"

namespace net = plat::net;

namespace {

DWORD NowSeconds() { return static_cast<DWORD>(plat::Now()); }

}  // namespace

UdpSession::UdpSession(NuqLink* link, const std::string& programDir)
    : m_programDir(programDir),
      m_link(link),
      m_serverProbe([](const std::string& dir) { return DetectBestServer(dir.c_str()); }) {
  // The array has no initializer in the class, and isNewSeq would take stray non-zero bytes for
  // numbers already seen.
  std::memset(m_seen, 0, sizeof m_seen);
}

UdpSession::~UdpSession() {
  // Must run before closeSocket, since sendDirect does nothing without a socket. The log-out also
  // reads the link's ownUser and desSchedule, so the link's members must still be alive here.
  logout();
  clearSendQueue();
  closeSocket();
}

void UdpSession::onConnect(bool) {}
void UdpSession::onSend() {}
void UdpSession::onClose() {}

CMySocket* UdpSession::socket() const {
  return m_socketHandle == net::INVALID_SOCKET ? nullptr : FindSocket(m_socketHandle);
}

void UdpSession::closeSocket() {
  if (m_socketHandle == net::INVALID_SOCKET) return;
  delete UnregisterSocket(m_socketHandle);
  m_socketHandle = net::INVALID_SOCKET;
}

bool UdpSession::hasSocket() const { return socket() != nullptr; }

WORD UdpSession::getLocalPort() const {
  CMySocket* s = socket();
  if (!s) return 0;
  sockaddr_in local{};
  int len = sizeof local;
  if (!s->GetSockName(reinterpret_cast<sockaddr*>(&local), &len)) return 0;
  return ntohs(local.sin_port);
}

std::string UdpSession::getServerAddress() const {
  if (m_serverIp == 0) return std::string();
  in_addr a{};
  a.s_addr = m_serverIp;
  return net::inet_ntoa(a);
}

void UdpSession::connect(const char* serverAddress) {
  closeSocket();
  auto* created = new CMySocket(this);
  // On failure the object is deleted here and m_socketHandle stays INVALID_SOCKET from
  // closeSocket, so later sends are dropped quietly.
  if (!created->Create(0, SOCK_DGRAM, FD_READ | FD_CONNECT | FD_CLOSE) || !RegisterSocket(created)) {
    delete created;
    return;
  }
  m_socketHandle = created->m_hSocket;
  // Comes before the probe, whose header carries the new session id; the server address must be
  // set before it as well.
  resetSession();
  m_serverIp = static_cast<DWORD>(net::inet_addr(serverAddress));

  UdpOutPacket probe;
  writeHeader(probe, UDP_ACK, 0);
  // Sent directly and not queued, so the probe is not resent.
  sendDirect(&probe);

  findLocalIp();
  // Reported without waiting for an answer. A server that does not respond shows up later, through
  // requests that are given up.
  m_link->onConnect(true);
}

void UdpSession::findLocalIp() {
  sockaddr_in local{};
  int len = sizeof local;
  m_localIp = 0;
  CMySocket* s = socket();
  if (s && s->GetSockName(reinterpret_cast<sockaddr*>(&local), &len)) m_localIp = ntohl(local.sin_addr.s_addr);
  // A socket bound to the wildcard address reports 0, so the host name is looked up instead. If
  // that yields several IPv4 addresses, the last one is kept.
  if (m_localIp != 0) return;

  char name[129] = {};
  if (net::gethostname(name, 128) != 0) return;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return;
  for (addrinfo* a = list; a; a = a->ai_next)
    if (a->ai_family == AF_INET)
      m_localIp = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(list);
}

void UdpSession::resetSession() {
  // The mask and the + 1 give 1 to 0x80000000, so the id is never 0.
  m_sessionId = (static_cast<DWORD>(plat::Rand()) & 0x7FFFFFFF) + 1;
  // createPacket increments before use, so the first request of a session has seq 2.
  m_nextSeq = 1;
  std::memset(m_seen, 0, sizeof m_seen);
  m_keepAliveFailures = 0;
  m_onlineCount = 0;
  // Queued packets carry the old session id in their headers and must not be resent in the new
  // session.
  clearSendQueue();
  m_loginReply = LoginReplyInfo();
}

void UdpSession::writeHeader(UdpOutPacket& packet, WORD command, WORD seq) {
  packet.writeWord(UDP_VERSION);
  packet.writeDword(0);
  packet.writeDword(m_link->ownUser.uin);
  packet.writeDword(m_sessionId);
  packet.writeWord(command);
  packet.writeWord(seq);
  packet.writeWord(UDP_CHECK_PLAIN);
}

// The caller owns the packet until it passes it to sendPacket.
UdpOutPacket* UdpSession::createPacket(WORD command) {
  ++m_nextSeq;
  auto* packet = new UdpOutPacket;
  packet->command = command;
  packet->seq = m_nextSeq;
  writeHeader(*packet, command, m_nextSeq);
  return packet;
}

WORD UdpSession::sendPacket(UdpOutPacket* packet) {
  const WORD seq = packet->seq;
  bool sendable = true;
  // Enciphering happens once, here; checkSendQueue later resends the same packet under the same
  // seq.
  if (packet->command != UDP_NEW_USER && packet->command != UDP_LOGIN)
    sendable = packet->encrypt(m_link->desSchedule);
  if (!sendable) {
    // A body that cannot be enciphered must never leave in clear: the packet
    // waits in the queue as if all its resends were spent, so the next
    // resend pass gives it up and its window hears of it.
    packet->attempts = SEND_MAX_RESENDS;
    packet->expiry = NowSeconds() + SEND_EXPIRY_SECONDS;
    m_sendQueue.push_back(packet);
    return seq;
  }
  packet->attempts = 0;
  packet->expiry = NowSeconds() + SEND_EXPIRY_SECONDS;
  sendDirect(packet);
  m_sendQueue.push_back(packet);
  return seq;
}

void UdpSession::sendDirect(UdpOutPacket* packet) {
  CMySocket* s = socket();
  if (!s) return;
  // The address is read at each send, so a server change in checkSendQueue also redirects packets
  // that were already queued.
  sockaddr_in to = net::MakeAddr(m_serverIp, m_serverPort);
  s->SendTo(packet->getData(), static_cast<int>(packet->getLength()), reinterpret_cast<sockaddr*>(&to),
                   sizeof to);
}

void UdpSession::sendAck(WORD seq) {
  UdpOutPacket ack;
  // The server's number travels in the seq field here, whereas the server acknowledges our
  // requests in the check field.
  writeHeader(ack, UDP_ACK, seq);
  sendDirect(&ack);
}

// False means that no queued packet has this seq, as with a repeated acknowledgement;
// onPacketReceived uses this to react to the first one alone.
bool UdpSession::ackPacket(WORD seq) {
  auto it = std::find_if(m_sendQueue.begin(), m_sendQueue.end(),
                         [seq](const UdpOutPacket* p) { return p->seq == seq; });
  if (it == m_sendQueue.end()) {
    std::printf("ACK packet %u is ignored\n", static_cast<unsigned>(seq));
    return false;
  }
  std::printf("packet %u is ACKed\n", static_cast<unsigned>(seq));
  UdpOutPacket* packet = *it;
  m_sendQueue.erase(it);
  delete packet;
  return true;
}

bool UdpSession::isNewSeq(WORD seq) {
  if (m_seen[seq]) return false;
  m_seen[seq] = 1;
  // Forgets the number 64 back, so that it counts as new again after the 16-bit counter wraps. The
  // cast wraps too: seq 10 clears entry 65482.
  m_seen[static_cast<WORD>(seq - SEEN_WINDOW)] = 0;
  return true;
}

void UdpSession::checkSendQueue() {
  const DWORD now = NowSeconds();
  while (!m_sendQueue.empty()) {
    UdpOutPacket* packet = m_sendQueue.front();
    // The front expires first, so the pass can stop here. Packets requeued below expire after now,
    // which also ends the loop. A packet sent at second 0 is resent at 3, 6, 9, 12 and 15 and
    // given up at 18, at the earliest.
    if (packet->expiry > now) break;
    // Taken out before onSendError runs, so a handler that clears the queue cannot delete the
    // packet a second time.
    m_sendQueue.pop_front();
    ++packet->attempts;
    if (packet->attempts > SEND_MAX_RESENDS) {
      onSendError(packet);
      delete packet;
      continue;
    }
    if (packet->command == UDP_KEEPALIVE && packet->attempts % 2 == 0) {
      const DWORD best = m_serverProbe ? m_serverProbe(m_programDir) : 0;
      // Session id and queue are kept. From here on, onReceive drops datagrams from the previous
      // server.
      if (best != 0 && best != m_serverIp) m_serverIp = best;
    }
    packet->expiry = now + SEND_EXPIRY_SECONDS;
    sendDirect(packet);
    m_sendQueue.push_back(packet);
  }
}

WORD UdpSession::sendKeepAlive() { return sendPacket(createPacket(UDP_KEEPALIVE)); }

void UdpSession::clearSendQueue() {
  for (UdpOutPacket* p : m_sendQueue) delete p;
  m_sendQueue.clear();
}

void UdpSession::logout() {
  sendPacket(createPacket(UDP_LOGOUT));
  clearSendQueue();
}

void UdpSession::onSendError(UdpOutPacket* packet) {
  if (packet->command == UDP_KEEPALIVE) {
    // With a limit of 2, the third keep-alive given up in a row reports the loss. An accepted
    // packet sets the count back to 0.
    if (++m_keepAliveFailures > KEEPALIVE_MAX_FAILURES) m_link->onConnect(false);
  } else if (packet->command == UDP_LOGIN) {
    m_link->onConnect(false);
  } else {
    m_link->onSendError(packet->seq);
  }
}

int UdpSession::notifyServerAddress(BYTE flag) {
  m_link->onServerAddress(getServerAddress(), flag);
  return 0;
}

bool UdpSession::onReceive() {
  CMySocket* s = socket();
  if (!s) return false;
  char buffer[UDP_RECEIVE_BUFFER] = {};
  sockaddr_in from{};
  int fromLen = sizeof from;
  const int n = s->ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (n == net::SOCKET_ERROR) return false;
  // Only the server this session talks to may speak to it: anyone else on the
  // network could otherwise inject notices or acknowledge requests.
  if (from.sin_addr.s_addr != m_serverIp || ntohs(from.sin_port) != m_serverPort) return false;

  auto* packet = new (std::nothrow) UdpInPacket;
  if (!packet) return false;
  packet->setData(buffer, static_cast<WORD>(n));
  // True means the link has taken the packet; otherwise it is still owned here.
  if (!onPacketReceived(packet)) delete packet;
  return true;
}

bool UdpSession::onPacketReceived(UdpInPacket* packet) {
  // Must come first, because the header fields are read next.
  if (packet->getSize() < UDP_HEADER_SIZE) return false;
  if (packet->getVersion() != UDP_VERSION) {
    std::printf("can not process packets of version %u\n", static_cast<unsigned>(packet->getVersion()));
    return false;
  }
  if (packet->getSessionId() != m_sessionId) {
    std::printf("packet does not belong to this session.\n");
    return false;
  }
  const WORD command = packet->getCommand();
  const WORD seq = packet->getSeq();
  const WORD check = packet->getCheck();

  // A non-zero check is the seq of the request being acknowledged, whether by a bare UDP_ACK or by
  // a reply.
  if (check != 0) {
    const bool removed = ackPacket(check);
    if (command == UDP_ACK) {
      if (removed) {
        if (NuqWindow* window = m_link->findWindowBySeq(check)) window->onAck(check);
      }
      return false;
    }
    // Read at once so that the count and server list are current before the link's queue is
    // processed. The packet is still queued below, and parseKeepAliveReply recognizes the second
    // pass.
    if (removed && command == UDP_SRV_KEEPALIVE_REPLY) parseKeepAliveReply(*packet);
  }

  if (seq != 0) {
    // Acknowledged before the duplicate test: a repeat may mean that our earlier acknowledgement
    // was lost.
    sendAck(seq);
    if (command != UDP_SRV_KEEPALIVE_REPLY && !isNewSeq(seq)) return false;
  } else if (command != UDP_SRV_KEEPALIVE_REPLY) {
    return false;
  }

  m_keepAliveFailures = 0;
  // The link owns the packet from here on, so it must not be touched afterwards.
  m_link->queuePacket(packet);
  return true;
}

bool UdpSession::dispatchPacket(UdpInPacket& packet) {
  // Read by the handler to find the request it answers: the number belongs
  // to this packet, not to one received after it and still queued.
  m_lastAckSeq = packet.getCheck();
  for (size_t i = 0; i < kParserCount; ++i) {
    if (kParsers[i].command == packet.getCommand()) {
      (this->*kParsers[i].parser)(packet);
      break;
    }
  }
  return true;
}

void UdpSession::parseKeepAliveReply(UdpInPacket& packet) {
  // A reply already read on receipt (it acknowledged the queued keep-alive)
  // has its read position past the first body byte; it only confirms the
  // connection once more, whatever bytes follow its server list.
  if (packet.getCursor() != packet.getData() + UDP_HEADER_SIZE) {
    m_keepAliveFailures = 0;
    return;
  }
  m_onlineCount = packet.readDword();
  m_keepAliveFailures = 0;
  std::vector<DWORD> servers;
  // A zero address ends the list.
  for (DWORD ip = packet.readDword(); ip != 0; ip = packet.readDword()) servers.push_back(ip);
  if (!servers.empty()) m_link->onServerList(servers);
}
