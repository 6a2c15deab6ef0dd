/*
 * Carries one UDP conversation with a chat server: commands are resent until acknowledged or given
 * up, and a receive thread filters what comes back. Open makes a socket, sends the hello and
 * starts Run, which waits for datagrams, gives the server's to OnPacket and calls Tick for resends
 * and keep-alives. NewCommandPacket and SendReliable put a packet in the resend list, and OnPacket
 * takes it out when its number is acknowledged. Other threads may send meanwhile, so m_lock is
 * held to replace the socket and to use the server address, the sequence counter and the resend
 * list.
 */
#include "libs/chatroom/ChatChannel.h"

#include <new>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/RoomPacketHead.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/sys/Random.h"

namespace net = plat::net;

// The clocks start at the present tick, so no interval seems to have run out already. m_seen has
// one zeroed flag for each of the 65,536 sequence numbers.
ChatChannel::ChatChannel(ChatConnection* connection, DWORD kind)
    : m_connection(connection),
      m_lastReceive(GetTickCount()),
      m_kind(kind),
      m_seen(new std::array<BYTE, 65536>()),
      m_lastResendCheck(GetTickCount()),
      m_lastKeepAlive(GetTickCount()) {}

// Stops the thread here and not only in the base destructor, because Run uses members that are
// gone by the time the base is destroyed.
ChatChannel::~ChatChannel() {
  Stop();
  ClearResendList();
}

void* ChatChannel::GetReserved() { return nullptr; }
int ChatChannel::GetReservedValue() { return 0; }

int ChatChannel::Open(const char* name, unsigned port, const char* host, WORD version) {
  // The hello: an acknowledgement of nothing, so the server learns our address
  // and session. Media servers get three here, as a datagram of it may be lost
  // before any reliable traffic exists.
  return OpenSocket(name, port, host, version, m_kind == CHAT_CHANNEL_MEDIA ? 3 : 1);
}

// Must run while the receive thread is stopped, since Run uses its socket pointer without the
// lock.
int ChatChannel::OpenSocket(const char* name, unsigned port, const char* host, WORD version, int hellos) {
  // A media channel speaks one version lower, so 5 becomes 4; 0 stays 0, as it would wrap to
  // 65535. OnPacket compares with the same lowered value.
  m_version = (m_kind == CHAT_CHANNEL_MEDIA && version != 0) ? static_cast<WORD>(version - 1) : version;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    delete m_socket;
    m_socket = nullptr;
    m_nextSequence = 0;
  }
  m_localPort = 0;
  m_seen->fill(0);
  // The sum lies between 1 and 0x80000000, so a session is never 0.
  m_session = static_cast<DWORD>(plat::Rand() & 0x7FFFFFFF) + 1;

  m_port = static_cast<WORD>(port);
  sockaddr_in server = net::MakeAddr(static_cast<uint32_t>(IMUdpSocket::Name2Inet(host)), m_port);

  IMUdpSocket* socket = new (std::nothrow) IMUdpSocket();
  if (!socket) return -1;
  if (socket->Create(0, nullptr) == 0) {
    delete socket;
    return -1;
  }
  sockaddr_in local{};
  int localLen = sizeof(local);
  if (net::getsockname(socket->GetSocket(), reinterpret_cast<sockaddr*>(&local), &localLen) == 0)
    m_localPort = ntohs(local.sin_port);
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    m_serverAddr = server;
    m_socket = socket;
  }

  for (int i = 0; i < hellos; ++i) SendAck(0);

  // Starts the silence count at this opening; a command channel opened long after it was built
  // could otherwise time out at the first Tick.
  m_lastReceive.store(GetTickCount());
  ClearResendList();
  return Start(name);
}

int ChatChannel::OpenWithServers(const char* name, const std::vector<MediaServerItem>& servers,
                                 WORD version) {
  if (servers.empty()) return 0;
  in_addr address{};
  // The list holds the address in host order, so it is turned round before it becomes text for
  // Open.
  address.s_addr = htonl(servers.front().address);
  return Open(name, servers.front().port, net::inet_ntoa(address), version);
}

int ChatChannel::Stop() {
  // The flag must be set before the wake-up, as Run checks it right after its wait and leaves.
  // Deleting the socket comes after the base Stop, because a running loop still uses the pointer.
  CActiveObj::SetStopFlag();
  WakeReceiveLoop();
  CActiveObj::Stop();
  plat::Sleep(10);
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    delete m_socket;
    m_socket = nullptr;
  }
  ClearResendList();
  return 1;
}

void ChatChannel::WakeReceiveLoop() {
  // A datagram to our own port ends the receive thread's wait at once; it is
  // not from the server, so the loop drops it.
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  if (!m_socket || m_localPort == 0 || OnOwnThread()) return;
  sockaddr_in self = net::MakeAddr(htonl(INADDR_LOOPBACK), m_localPort);
  char byte = 0;
  m_socket->SendTo(&byte, 1, reinterpret_cast<sockaddr*>(&self));
}

void ChatChannel::ClearResendList() {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  m_resendList.clear();
}

size_t ChatChannel::GetPendingCount() {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  return m_resendList.size();
}

sockaddr_in ChatChannel::GetServerAddr() {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  return m_serverAddr;
}

void ChatChannel::SetServerAddr(const sockaddr_in& address) {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  m_serverAddr = address;
}

void ChatChannel::WriteHeader(OutPacket& packet, WORD command, WORD ackSequence) {
  RoomPacketHead head;
  head.version = m_version;
  head.roomId = m_connection ? m_connection->GetRoomId() : 0;
  head.userId = m_connection ? m_connection->GetUserId() : 0;
  head.session = m_session;
  head.command = command;
  head.sequence = 0;
  head.ackSequence = ackSequence;
  head.Write(packet);
}

UdpOutPacket* ChatChannel::NewCommandPacket(WORD command) {
  UdpOutPacket* packet = new (std::nothrow) UdpOutPacket();
  if (!packet) return nullptr;
  WORD sequence;
  {
    // Requests of the UI and plug-in threads and the receive thread's
    // keep-alives all draw from this counter.
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    ++m_nextSequence;
    // Zero is skipped because OnPacket takes a number of 0 to mean none: after 65535 the counter
    // wraps to 0 and becomes 1.
    if (m_nextSequence == 0) m_nextSequence = 1;
    sequence = m_nextSequence;
  }
  RoomPacketHead head;
  head.version = m_version;
  head.roomId = m_connection ? m_connection->GetRoomId() : 0;
  head.userId = m_connection ? m_connection->GetUserId() : 0;
  head.session = m_session;
  head.command = command;
  head.sequence = sequence;
  head.ackSequence = 0;
  head.Write(*packet);
  packet->seq = sequence;
  packet->command = command;
  return packet;
}

// Takes no lock itself: the caller must hold m_lock, as another thread could otherwise delete the
// socket or change the address during the send.
int ChatChannel::SendRaw(const OutPacket& packet) {
  if (!m_socket) return -1;
  sockaddr_in to = m_serverAddr;
  return m_socket->SendTo(reinterpret_cast<const char*>(packet.getData()),
                          static_cast<int>(packet.getLength()), reinterpret_cast<sockaddr*>(&to));
}

// Owns the packet from here on and frees it when the send fails.
int ChatChannel::SendReliable(UdpOutPacket* packet) {
  if (!packet) return -1;
  std::unique_ptr<UdpOutPacket> owned(packet);
  owned->attempts = 0;
  owned->expiry = GetTickCount() + RESEND_INTERVAL;
  const WORD sequence = owned->seq;
  // Held over both the send and the listing, so that a quick acknowledgement cannot look for the
  // packet before it is in the list.
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  if (SendRaw(*owned) < 0) return -1;
  m_resendList.push_back(std::move(owned));
  return sequence;
}

int ChatChannel::SendDatagram(const OutPacket& packet) {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  return SendRaw(packet);
}

int ChatChannel::SendAck(WORD sequence) {
  if (!m_connection) return -1;
  OutPacket ack;
  WriteHeader(ack, CHAT_CMD_ACK, sequence);
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  return SendRaw(ack);
}

bool ChatChannel::RemovePending(WORD sequence) {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  for (auto it = m_resendList.begin(); it != m_resendList.end(); ++it) {
    if ((*it)->seq == sequence) {
      m_resendList.erase(it);
      return true;
    }
  }
  return false;
}

void ChatChannel::CheckResend() {
  const DWORD now = GetTickCount();
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  // Each packet is looked at once per check: those resent go to the back, and
  // the list is in the order of their next resend time.
  size_t left = m_resendList.size();
  while (left-- > 0 && !m_resendList.empty()) {
    UdpOutPacket* front = m_resendList.front().get();
    // The signed difference stands up to the tick counter's wrap: an expiry of 5 with now at
    // 0xFFFFFFFB gives 10, so the packet is not due yet.
    if (static_cast<int32_t>(front->expiry - now) > 0) break;
    std::unique_ptr<UdpOutPacket> packet = std::move(m_resendList.front());
    m_resendList.pop_front();
    // The count covers resends and not the first send, so a packet goes out at most 1 +
    // MAX_RESENDS times.
    if (++packet->attempts > MAX_RESENDS) continue;  // given up silently
    packet->expiry = now + RESEND_INTERVAL;
    SendRaw(*packet);
    m_resendList.push_back(std::move(packet));
  }
}

void ChatChannel::SendKeepAlive() {
  UdpOutPacket* packet = NewCommandPacket(CHAT_CMD_KEEP_ALIVE);
  if (!packet) return;
  packet->writeByte(static_cast<BYTE>(m_kind));
  SendReliable(packet);
}

bool ChatChannel::Tick() {
  const DWORD now = GetTickCount();
  if (plat::TickElapsed(m_lastResendCheck, now) > RESEND_CHECK_INTERVAL) {
    m_lastResendCheck = now;
    CheckResend();
  }
  // Silence ends a command channel only. It is tested before the keep-alive, so none goes out once
  // the server counts as gone.
  if (m_kind == CHAT_CHANNEL_CMD && plat::TickElapsed(m_lastReceive.load(), now) > SILENCE_TIMEOUT)
    return true;
  const DWORD sinceKeepAlive = plat::TickElapsed(m_lastKeepAlive.load(), now);
  if (sinceKeepAlive > KEEP_ALIVE_INTERVAL ||
      (m_kind == CHAT_CHANNEL_MEDIA && !m_firstReply.load() && sinceKeepAlive >= FIRST_KEEP_ALIVE_INTERVAL)) {
    SendKeepAlive();
    m_lastKeepAlive.store(now);
  }
  return false;
}

bool ChatChannel::IsNewSequence(WORD sequence) {
  std::array<BYTE, 65536>& seen = *m_seen;
  if (seen[sequence]) return false;
  seen[sequence] = 1;
  // A number stays known until the one 64 later arrives, so near repeats are caught and the number
  // can be used again after a wrap. Number 10 clears entry 65482.
  seen[static_cast<WORD>(sequence - 64)] = 0;
  return true;
}

void ChatChannel::OnKeepAliveReply(UdpInPacket* /*packet*/) {
  m_firstReply.store(true);
  m_lastReceive.store(GetTickCount());
}

// True marks new content: a numbered packet not seen before, or unnumbered audio or video.
bool ChatChannel::OnPacket(UdpInPacket* packet) {
  if (!packet || packet->getSize() < RoomPacketHead::SIZE) return false;
  const RoomPacketHead head = RoomPacketHead::From(*packet);
  if (head.version != m_version) {
    if (m_connection) m_connection->OnRoomMessage(CHAT_MSG_VERSION_MISMATCH, 0, 0, 0);
    return false;
  }
  if (head.session != m_session) return false;

  m_firstReply.store(true);
  m_lastReceive.store(GetTickCount());

  // RemovePending stands before the command test because any packet may carry an acknowledgement,
  // which must clear the resend list even when the packet is no keep-alive.
  if (head.ackSequence != 0 && RemovePending(head.ackSequence) && head.command == CHAT_CMD_KEEP_ALIVE)
    OnKeepAliveReply(packet);
  // An acknowledgement is not acknowledged in turn, or the two sides could answer each other
  // without end.
  if (head.command == CHAT_CMD_KEEP_ALIVE || head.command == CHAT_CMD_ACK) return false;

  if (head.sequence != 0) {
    // Acknowledged again when repeated: the first acknowledgement may be the
    // datagram that got lost.
    SendAck(head.sequence);
    return IsNewSequence(head.sequence);
  }
  return head.command == CHAT_CMD_CHAT_AUDIO || head.command == CHAT_CMD_CHAT_VIDEO;
}

void ChatChannel::ReportEnd() {
  // Set first, so IsStopping() is already true while the connection handles the failure.
  SetStopFlag();
  if (m_connection) m_connection->OnFailComm();
}

void ChatChannel::Run() {
  char buffer[MEDIA_RECV_BUFFER_SIZE];
  const int bufferSize = (m_kind == CHAT_CHANNEL_MEDIA) ? MEDIA_RECV_BUFFER_SIZE : RECV_BUFFER_SIZE;
  while (!IsStopping()) {
    bool end = false;
    IMUdpSocket* socket = m_socket;  // replaced only while this thread is stopped
    const net::SOCKET handle = socket ? static_cast<net::SOCKET>(socket->GetSocket()) : net::INVALID_SOCKET;
    if (!socket || handle == net::INVALID_SOCKET || handle == 0) {
      plat::Sleep(100);
      // Without a usable socket the timers still run, so a command channel can notice the silence
      // and report it.
      end = Tick();
    } else {
      const int ready = net::WaitReadable(handle, SELECT_TIMEOUT);
      if (IsStopping()) break;
      if (ready > 0) {
        sockaddr_in from{};
        const int n = socket->RecvFrom(buffer, bufferSize, reinterpret_cast<sockaddr*>(&from));
        const sockaddr_in server = GetServerAddr();
        // Only the server we talk to may feed the channel.
        const bool fromServer = from.sin_addr.s_addr == server.sin_addr.s_addr && from.sin_port == server.sin_port;
        if (n >= 1 && fromServer) {
          if (m_kind == CHAT_CHANNEL_CMD) {
            UdpInPacket* packet = new (std::nothrow) UdpInPacket();
            if (packet) {
              packet->setData(buffer, static_cast<WORD>(n));
              OnPacket(packet);
            }
          } else {
            UdpInPacket packet;
            packet.setData(buffer, static_cast<WORD>(n));
            OnPacket(&packet);
          }
        }
        end = Tick();
      } else if (ready == 0) {
        end = Tick();
      } else {
        if (net::WSAGetLastError() == net::WSAEINTR && m_socket && m_socket->GetSocket() != 0) continue;
        end = true;
      }
    }
    // Only a command channel reports the end and leaves here; a media channel runs until its stop
    // flag is set.
    if (end && m_kind == CHAT_CHANNEL_CMD) {
      ReportEnd();
      break;
    }
  }
}
