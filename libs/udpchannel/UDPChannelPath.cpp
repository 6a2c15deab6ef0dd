// The UDP side of the channel: the receive loop, the direct path with its
// keep-alive handshake and the IM server's NAT help, the timers and the
// resend of commands kept for it, and the relay path.
//
// Every datagram is accepted only from the channel's peer: its uins in the
// header, and, once the path is established, its address and port as well; in
// relay mode only what comes from the relay server, and data only with the
// peer's uins. A datagram claiming the uins from elsewhere is dropped.
#include <cstring>

#include "include/hostadd/IMBase.h"
#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "libs/udpchannel/UDPChannel.h"
#include "platform/net/Net.h"

namespace {

// Progress texts for the endpoint's OnFatalStatus.
const char* const kTextRelayStart = "开始连接中转服务器";
const char* const kTextTimeout = "超时,通讯中断";
const char* const kTextConnected = "连接成功";
const char* const kTextFailed = "连接失败";
const char* const kTextRelayConnecting = "正在连接中转服务器";
const char* const kTextRelayConnected = "连接中转服务器成功";

// Both fields stay in network byte order, which is enough for a test of equality.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

// ---- receiving ----

void CUDPChannel::SocketReceiveEntry() {
  // One buffer serves the whole loop, and the data pointer an endpoint gets in OnReceiverData
  // points into it. The next datagram overwrites it, so an endpoint that needs the bytes later
  // must copy them.
  char buffer[MAX_DATAGRAM];
  while (true) {
    sockaddr_in from{};
    const int len = m_socket->RecvFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from));
    // An empty datagram also gives 0, so the length alone does not end the loop; only a socket
    // that is gone does.
    if (len <= 0) {
      if (!m_socket->IsSocket()) break;  // closed by Destroy
      continue;
    }
    // Set before the dispatch because OnDatagram, OnKeepAlive and FromRelay read the sender from
    // here instead of taking it as an argument.
    m_lastSource = from;
    OnDatagram(buffer, len);
  }
}

void CUDPChannel::OnDatagram(char* data, int len) {
  // The two paths use different headers, so the mode decides how the bytes are read. Once relay
  // mode is on, a late direct keep-alive can no longer establish the direct path.
  if (m_relayMode) {
    onRelayReceive(data, len);
    return;
  }
  PackageHead head;
  if (!head.Read(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(len))) return;
  if (head.sender != m_destUin || head.receiver != m_myUin) return;
  // Once the path stands, the peer is where it was established, nowhere else.
  if (m_state == STATE_CONNECTED && !SameAddress(m_lastSource, PeerDataAddr())) return;
  if (head.kind == PackageHead::KIND_KEEPALIVE) {
    OnKeepAlive(head);
  } else if (head.kind == PackageHead::KIND_DATA && len > static_cast<int>(PackageHead::SIZE)) {
    OnReceive(data + PackageHead::SIZE, static_cast<unsigned int>(len) - PackageHead::SIZE);
  }
}

void CUDPChannel::OnReceive(char* data, unsigned int len) {
  Tell([&](CChannelCustom* endpoint) { endpoint->OnReceiverData(m_destUin, data, len); });
}

// ---- sending ----

void CUDPChannel::SendData(char* data, unsigned int len) {
  // Data offered before the path stands is dropped without a report. A null pointer is accepted
  // only with length 0.
  if (m_state != STATE_CONNECTED || (data == nullptr && len != 0)) return;
  // Built on the stack: senders on several threads never share a buffer.
  uint8_t datagram[MAX_DATAGRAM];
  size_t head = 0;
  if (m_relayMode) {
    // An oversized payload is dropped whole, not split. This check and its direct counterpart are
    // the only bounds on the memcpy below.
    if (len > MAX_RELAY_PAYLOAD) return;
    modifyRelayDataHead(RelayHead::CMD_DATA, datagram);
    head = RelayHead::SIZE;
  } else {
    if (len > MAX_DIRECT_PAYLOAD) return;
    std::lock_guard<std::mutex> g(m_addrLock);
    m_dataHead.Write(datagram);
    head = PackageHead::SIZE;
  }
  if (len != 0) std::memcpy(datagram + head, data, len);
  // In relay mode this is the relay's data port, stored by OnRelaySuccess, so one send serves both
  // paths.
  const sockaddr_in to = PeerDataAddr();
  m_socket->SendTo(reinterpret_cast<const char*>(datagram), static_cast<int>(head + len),
                   reinterpret_cast<const sockaddr*>(&to));
}

void CUDPChannel::SendKeepAlive(const sockaddr_in& to) {
  uint8_t datagram[PackageHead::SIZE];
  {
    std::lock_guard<std::mutex> g(m_addrLock);
    m_keepAliveHead.Write(datagram);
  }
  m_socket->SendTo(reinterpret_cast<const char*>(datagram), sizeof datagram,
                   reinterpret_cast<const sockaddr*>(&to));
}

// Returns a copy made under the lock, so a sender never sees an address and port from two
// different updates.
sockaddr_in CUDPChannel::PeerDataAddr() const {
  std::lock_guard<std::mutex> g(m_addrLock);
  return m_peerDataAddr;
}

void CUDPChannel::SetPeerDataAddr(const sockaddr_in& address) {
  std::lock_guard<std::mutex> g(m_addrLock);
  m_peerDataAddr = address;
}

void CUDPChannel::Report(const char* text) {
  Tell([&](CChannelCustom* endpoint) { endpoint->OnFatalStatus(m_destUin, text); });
}

void CUDPChannel::SetDst(const char* host, unsigned short port) {
  // The name is resolved before the lock is taken, so a slow lookup does not hold up threads that
  // need the other addresses.
  const sockaddr_in to = plat::net::MakeAddr(static_cast<uint32_t>(IMUdpSocket::Name2Inet(host)), port);
  std::lock_guard<std::mutex> g(m_addrLock);
  m_natHelpAddr = to;
}

// ---- the direct path ----

void CUDPChannel::ConnectToRemote() {
  // A known peer address is tried first, else the one in the contact list, both with the peer's
  // port. With neither, no punches go out yet and the path depends on the NAT notices.
  const uint32_t address = m_peerAddress;
  const int port = m_peerPort;
  if (address != 0) {
    ConnectDirectly(address, static_cast<unsigned int>(port));
  } else if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact contact;
    host->GetContactInfo(m_destUin, &contact);
    if (contact.isValid()) ConnectDirectly(contact.address, static_cast<unsigned int>(port));
  }
  SetTimer(TIMER_LINKTIMEOUT, LINK_TIMEOUT_MS);
  m_acceptGateCount = 0;
  // Does nothing on the called side, which waits for the caller's CALL_GATE to reach it as a
  // notice.
  CallGate();
}

void CUDPChannel::ConnectDirectly(unsigned long address, unsigned int port) {
  const sockaddr_in to = plat::net::MakeAddr(htonl(static_cast<uint32_t>(address)), static_cast<uint16_t>(port));
  {
    std::lock_guard<std::mutex> g(m_addrLock);
    m_directTarget = to;
  }
  // Set before the burst, so that a quick answer on the receive thread already finds the probing
  // phase. Each further call puts the handshake back to this phase.
  m_phase = PHASE_PROBING;
  for (int i = 0; i < PUNCH_BURST; ++i) SendKeepAlive(to);
}

// The handshake needs two steps. The first keep-alive shows that the peer can reach us: we mark
// our header as heard, answer with a burst and go to PHASE_CONFIRMING. A later one with heard set
// shows that the peer has received ours too, and only then is the path established. A first
// keep-alive that already carries heard = 1 still only takes the first step.
void CUDPChannel::OnKeepAlive(const PackageHead& head) {
  // Until the path stands, the target follows the latest source, since a NAT may show another port
  // than the one announced. Afterwards it is fixed, and OnDatagram drops other sources.
  if (m_state != STATE_CONNECTED) SetPeerDataAddr(m_lastSource);
  SetTimer(TIMER_LINKTIMEOUT, LINK_TIMEOUT_MS);
  const int state = m_state;
  // On a connected channel a keep-alive only renews the link time-out set above.
  if (state != STATE_CALLING && state != STATE_ACCEPTED) return;
  if (m_phase == PHASE_PROBING) {
    DropPending(TIMER_CALLGATE);
    {
      std::lock_guard<std::mutex> g(m_addrLock);
      m_keepAliveHead.heard = 1;
    }
    const sockaddr_in to = PeerDataAddr();
    for (int i = 0; i < PUNCH_BURST; ++i) SendKeepAlive(to);
    SetTimer(TIMER_KEEPALIVE, KEEPALIVE_MS);
    m_phase = PHASE_CONFIRMING;
  } else if (head.heard != 0) {
    SendGateStat(1);
    OnPathEstablished();
  }
}

void CUDPChannel::OnPathEstablished() {
  {
    // The state is tested and changed under one lock, so of two calls only the first reports
    // OnEstablished. The lock is released before the endpoint is called.
    m_lock.Lock(INFINITE);
    // A channel ended meanwhile (by the peer's document) stays ended.
    const int state = m_state;
    const bool opening = state == STATE_CALLING || state == STATE_ACCEPTED || state == STATE_RELAY;
    if (opening) m_state = STATE_CONNECTED;
    m_lock.Unlock();
    if (!opening) return;
  }
  Tell([&](CChannelCustom* endpoint) { endpoint->OnEstablished(m_destUin); });
}

int CUDPChannel::SendNatCommand(uint8_t command, uint8_t version, uint8_t status, bool keep) {
  NAT_CMD cmd;
  cmd.version = version;
  cmd.command = command;
  cmd.ownUin = m_myUin;
  cmd.peerUin = m_destUin;
  cmd.ownSession = m_sessionId;
  cmd.peerSession = m_peerSessionId;
  cmd.status = status;
  uint8_t datagram[NAT_CMD::SIZE];
  cmd.Write(datagram);
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> g(m_addrLock);
    to = m_natHelpAddr;
  }
  // The command code also serves as the key of a kept command and thus as its timer id.
  // DropPending(TIMER_CALLGATE) and DropPending(TIMER_GATESTATUS) rely on those ids matching the
  // codes.
  return SendCmd(datagram, sizeof datagram, to, keep, command);
}

int CUDPChannel::CallGate() {
  if (!m_caller) return 0;
  return SendNatCommand(NAT_CMD::CALL_GATE, NAT_CMD::VERSION, 0, true);
}

// Not kept for resending: each CALL_GATE notice that arrives brings a new one.
int CUDPChannel::AcceptGate() { return SendNatCommand(NAT_CMD::ACCEPT_GATE, NAT_CMD::VERSION, 0, false); }

int CUDPChannel::AcceptGateRet() {
  return SendNatCommand(NAT_CMD::ACCEPT_GATE_RET, NAT_CMD::VERSION, 1, false);
}

int CUDPChannel::SendGateStat(int status) {
  return SendNatCommand(NAT_CMD::GATE_STATUS, NAT_CMD::VERSION_GATE_STATUS, static_cast<uint8_t>(status), true);
}

int CUDPChannel::SendCmd(const uint8_t* data, unsigned int len, const sockaddr_in& to, bool keep, uint32_t key) {
  const int sent = m_socket->SendTo(reinterpret_cast<const char*>(data), static_cast<int>(len),
                                    reinterpret_cast<const sockaddr*>(&to));
  // A failed send is not kept either, so nothing is resent for it and the caller gets 0.
  if (sent <= 0) return 0;
  if (keep) {
    PendingCommand command;
    command.key = key;
    command.datagram.assign(data, data + len);
    command.to = to;
    {
      std::lock_guard<std::mutex> g(m_pendingLock);
      // A command sent again under its key replaces the one held before.
      m_pending.remove_if([key](const PendingCommand& c) { return c.key == key; });
      m_pending.push_front(std::move(command));
    }
    // Started only after the command is in the list, because ResendPending kills a timer for which
    // it finds no entry.
    SetTimer(key, RESEND_MS);
  }
  return 1;
}

void CUDPChannel::DropPending(uint32_t key) {
  KillTimer(key);
  std::lock_guard<std::mutex> g(m_pendingLock);
  m_pending.remove_if([key](const PendingCommand& c) { return c.key == key; });
}

void CUDPChannel::ResendPending(unsigned int key) {
  std::lock_guard<std::mutex> g(m_pendingLock);
  auto it = m_pending.begin();
  while (it != m_pending.end() && it->key != key) ++it;
  // A tick can still arrive after DropPending has removed the command; it finds nothing and just
  // stops the timer.
  if (it == m_pending.end()) {
    KillTimer(key);
    return;
  }
  // Giving up is silent; if no path comes about, the link time-out is what reports it.
  if (it->sends >= MAX_SENDS) {
    KillTimer(key);
    m_pending.erase(it);
    return;
  }
  m_socket->SendTo(reinterpret_cast<const char*>(it->datagram.data()), static_cast<int>(it->datagram.size()),
                   reinterpret_cast<const sockaddr*>(&it->to));
  ++it->sends;
}

void CUDPChannel::OnTimer(unsigned int id) {
  if (id == TIMER_KEEPALIVE) {
    if (m_relayMode) {
      uint8_t datagram[RelayHead::SIZE];
      {
        std::lock_guard<std::mutex> g(m_relayLock);
        std::memcpy(datagram, m_relayKeepAlive, sizeof datagram);
      }
      const sockaddr_in to = PeerDataAddr();
      m_socket->SendTo(reinterpret_cast<const char*>(datagram), sizeof datagram,
                       reinterpret_cast<const sockaddr*>(&to));
    } else {
      SendKeepAlive(PeerDataAddr());
    }
  } else if (id == TIMER_LINKTIMEOUT) {
    // The time-out has three outcomes. A connected channel ends. One still trying the direct path
    // switches to relay mode, and its caller sends gate status 0. One already in relay mode
    // without a connection stops its timers and reports the time-out.
    if (m_state == STATE_CONNECTED) {
      EndOnTimeout();
    } else if (!m_relayMode) {
      m_relayMode = 1;
      Report(kTextRelayStart);
      if (m_caller) SendGateStat(0);
    } else {
      KillTimer(TIMER_KEEPALIVE);
      KillTimer(TIMER_LINKTIMEOUT);
      Report(kTextTimeout);
    }
  } else {
    // Every other id is the key of a kept command: a NAT command code or a relay sequence key.
    ResendPending(id);
  }
}

void CUDPChannel::EndOnTimeout() { OnDisconnect(); }

void CUDPChannel::HandleNATMessage(unsigned long peerUin, unsigned char, unsigned long address,
                                   unsigned short port, unsigned char code) {
  // A notice about another user (a stale or forged session id) must not
  // point this channel's punches or relay anywhere.
  if (peerUin != m_destUin) return;
  Pass pass(this);
  const unsigned int peerPort = static_cast<unsigned int>(m_peerPort.load());
  switch (code) {
    case NAT_CMD::CALL_GATE:
      // The caller's address is punched before the answer goes out, so our own NAT has already
      // seen traffic to it when the caller starts sending.
      ConnectDirectly(address, port);
      AcceptGate();
      break;
    case NAT_CMD::ACCEPT_GATE:
      // The first notice tries only the announced port. Repeats also try the next port, which some
      // NATs assign, and the peer's own port: with port 40000 and peer port 5000 the bursts go to
      // 40000, 40001 and 5000.
      if (m_acceptGateCount == 0) {
        ConnectDirectly(address, port);
      } else {
        ConnectDirectly(address, port);
        ConnectDirectly(address, port + 1u);
        ConnectDirectly(address, peerPort);
      }
      ++m_acceptGateCount;
      AcceptGateRet();
      break;
    case NAT_CMD::ACCEPT_GATE_RET:
      ConnectDirectly(address, port);
      ConnectDirectly(address, port + 1u);
      ConnectDirectly(address, peerPort);
      break;
    case NAT_CMD::RELAY_ADDRESS:
      DropPending(TIMER_GATESTATUS);
      // If the direct path came up in the meantime, the offered relay is not used.
      if (m_state == STATE_CONNECTED) {
        Report(kTextConnected);
      } else {
        ConnectRelayServer(address, port);
      }
      break;
    case NAT_CMD::GATE_STATUS:
      DropPending(TIMER_GATESTATUS);
      Report(m_state == STATE_CONNECTED ? kTextConnected : kTextFailed);
      break;
    default:
      break;
  }
}

// ---- the relay path ----

uint32_t CUDPChannel::RelayKey(const uint8_t* sequenceField) {
  // Takes the two bytes as they lie in the datagram, so a sent header and its acknowledgement give
  // the same key whatever order the header writes them in. Bytes 0x34 0x12 give 0x1234.
  return static_cast<uint32_t>(sequenceField[0]) | (static_cast<uint32_t>(sequenceField[1]) << 8);
}

void CUDPChannel::ConnectRelayServer(unsigned long address, unsigned short port) {
  Pass pass(this);
  {
    m_lock.Lock(INFINITE);
    // A repeated relay address finds STATE_RELAY and returns, so it cannot reset the sequence or
    // the server of the attempt under way.
    const bool relaying = m_state == STATE_RELAY;
    m_state = STATE_RELAY;
    m_lock.Unlock();
    if (relaying) return;
  }
  Report(kTextRelayConnecting);
  // Let go of in that report: no relay is opened for a channel on its way out.
  if (m_custom.load() == nullptr) return;
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    m_relayServer = plat::net::MakeAddr(htonl(static_cast<uint32_t>(address)), port);
    m_relayMode = 1;
    // Until the relay reports success, FromRelay must accept the server's own port only.
    m_relaySucceeded = false;
    // modifyRelayDataHead increments before use, so the first header sent carries 2.
    m_relaySeq = 1;
    m_relayHead = RelayHead();
    m_relayHead.ownUin = m_myUin;
    m_relayHead.peerUin = m_destUin;
    // Both ends must name the same session, the caller's. If the caller holds slot 7 and the
    // called side slot 3, both write 7.
    m_relayHead.session = m_caller ? m_sessionId : m_peerSessionId.load();
    m_relayHead.Write(m_relayKeepAlive);
  }
  // The relay gets a link time-out of its own: the side that hears of the
  // relay before its first time-out would otherwise give up on it at once.
  SetTimer(TIMER_LINKTIMEOUT, LINK_TIMEOUT_MS);
  SendRelayCreateCmd();
}

void CUDPChannel::modifyRelayDataHead(uint8_t command, uint8_t* out) {
  // Number, command and bytes are produced under one lock, so datagrams sent from several threads
  // get separate sequence numbers.
  std::lock_guard<std::mutex> g(m_relayLock);
  m_relayHead.seq = ++m_relaySeq;
  m_relayHead.command = command;
  m_relayHead.Write(out);
}

int CUDPChannel::SendRelayCreateCmd() {
  uint8_t datagram[RelayHead::SIZE];
  modifyRelayDataHead(RelayHead::CMD_CREATE, datagram);
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    to = m_relayServer;
  }
  // Kept under its own sequence field at offset 14, the same place OnRelayAck reads, so the
  // relay's acknowledgement stops the resending.
  return SendCmd(datagram, sizeof datagram, to, true, RelayKey(datagram + 14));
}

int CUDPChannel::SendRelayDestroyCmd() {
  if (!m_relayMode) return 0;
  uint8_t datagram[RelayHead::SIZE];
  modifyRelayDataHead(RelayHead::CMD_DESTROY, datagram);
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    to = m_relayServer;
  }
  return SendCmd(datagram, sizeof datagram, to, false, 0);
}

int CUDPChannel::SendAck(uint16_t sequence) {
  uint8_t datagram[RelayHead::SIZE];
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    // Works on a copy, so an acknowledgement neither uses up a sequence number nor changes the
    // shared header.
    RelayHead head = m_relayHead;
    head.seq = sequence;
    head.command = RelayHead::CMD_ACK;
    head.Write(datagram);
    to = m_relayServer;
  }
  return SendCmd(datagram, sizeof datagram, to, false, 0);
}

bool CUDPChannel::FromRelay() const {
  sockaddr_in server;
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    server = m_relayServer;
  }
  if (server.sin_addr.s_addr == 0 || m_lastSource.sin_addr.s_addr != server.sin_addr.s_addr) return false;
  if (m_lastSource.sin_port == server.sin_port) return true;
  // The data port counts only after success; before that PeerDataAddr may still hold an address
  // from the direct attempt.
  return m_relaySucceeded && m_lastSource.sin_port == PeerDataAddr().sin_port;
}

void CUDPChannel::onRelayReceive(char* data, int len) {
  RelayHead head;
  if (!head.Read(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(len))) return;
  if (!FromRelay()) return;
  // Data through the relay must still come from the peer.
  if (head.command == RelayHead::CMD_DATA && (head.ownUin != m_destUin || head.peerUin != m_myUin)) return;
  // Sequence 0 asks for no acknowledgement, and acknowledgements are not acknowledged themselves,
  // or the two sides would answer each other without end.
  if (head.seq != 0 && head.command != RelayHead::CMD_ACK) SendAck(head.seq);
  switch (head.command) {
    case RelayHead::CMD_KEEPALIVE: OnRelayKeepAlive(); break;
    case RelayHead::CMD_ACK: OnRelayAck(data, len); break;
    case RelayHead::CMD_SUCCESS: OnRelaySuccess(data, len); break;
    case RelayHead::CMD_FAIL:
    case RelayHead::CMD_BREAK: OnRelayFailOrBreak(); break;
    case RelayHead::CMD_DATA:
      Tell([&](CChannelCustom* endpoint) {
        endpoint->OnReceiverData(m_destUin, data + RelayHead::SIZE, static_cast<unsigned int>(len) - RelayHead::SIZE);
      });
      break;
    default: break;
  }
}

int CUDPChannel::OnRelaySuccess(const char* data, int len) {
  // The data port follows the header; a success without it names nothing.
  if (len < static_cast<int>(RelayHead::SIZE) + 2) return 1;
  sockaddr_in to;
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    to = m_relayServer;
  }
  std::memcpy(&to.sin_port, data + RelayHead::SIZE, 2);  // network order as it stands
  // Must precede OnRelayKeepAlive, which sends its first keep-alive to this address.
  SetPeerDataAddr(to);
  m_relaySucceeded = true;
  Report(kTextRelayConnected);
  return OnRelayKeepAlive();
}

int CUDPChannel::OnRelayKeepAlive() {
  SetTimer(TIMER_LINKTIMEOUT, LINK_TIMEOUT_MS);
  // The link time-out is renewed in any state, but the steps below run only while the relay is
  // being opened. OnPathEstablished then leaves STATE_RELAY, and the timer sends the later
  // keep-alives.
  if (m_state != STATE_RELAY) return 1;
  uint8_t datagram[RelayHead::SIZE];
  {
    std::lock_guard<std::mutex> g(m_relayLock);
    std::memcpy(datagram, m_relayKeepAlive, sizeof datagram);
  }
  const sockaddr_in to = PeerDataAddr();
  m_socket->SendTo(reinterpret_cast<const char*>(datagram), sizeof datagram, reinterpret_cast<const sockaddr*>(&to));
  SetTimer(TIMER_KEEPALIVE, KEEPALIVE_MS);
  OnPathEstablished();
  return 1;
}

int CUDPChannel::OnRelayAck(const char* data, int) {
  DropPending(RelayKey(reinterpret_cast<const uint8_t*>(data) + 14));
  return 1;
}

int CUDPChannel::OnRelayFailOrBreak() {
  if (!EndConnected()) return 1;
  // Sent before Destroy, which closes the socket.
  SendRelayDestroyCmd();
  Destroy();  // on the receive thread: returns at once
  Tell([&](CChannelCustom* endpoint) { endpoint->OnDisconnect(m_destUin); });
  return 1;
}
