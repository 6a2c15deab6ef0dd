#include "libs/chatroom/ChatConnection.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "libs/chatroom/ChatCmdChannel.h"
#include "libs/chatroom/ChatMediaChannel.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "libs/chatroom/WaitCmd.h"
#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "platform/sys/Random.h"
#include "platform/ui/Wnd.h"

namespace {

std::vector<IChatConnectionListen*> Listeners() { return ConnectionManager::Instance()->GetListenArray(); }

void CopyHost(char (&field)[ChatConnection::HOST_SIZE], const char* host) {
  std::memset(field, 0, sizeof(field));
  if (host) std::strncpy(field, host, sizeof(field) - 1);
}

}  // namespace

ChatConnection::ChatConnection(DWORD roomId) : m_roomId(roomId) {
  m_timer = std::make_unique<GenTimer>(this, TIMER_GRANULARITY);
  m_timer->Start();
}

ChatConnection::~ChatConnection() {
  // The timer thread calls OnTimer of this object: it ends first.
  m_timer->Stop();
  if (HasCmdChannel()) SendLogoutRoom();
  // The channels' receive threads queue packets here: they end before the
  // queue is emptied, or a packet queued in between would be lost.
  DestroyChannels();
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    for (UdpInPacket* packet : m_recvQueue) delete packet;
    m_recvQueue.clear();
  }
  ClearRoomState();
}

// ---- Status and reports ---------------------------------------------------

void ChatConnection::SetConnectionStatus(CHAT_CONN_STATUS status) {
  m_status.store(status);
  for (IChatConnectionListen* listener : Listeners()) listener->OnConnectionStatus(status);
}

void ChatConnection::OnRoomMessage(UINT code, DWORD value1, DWORD value2, WORD value3) {
  if (m_releasing.load()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRoomMessage(m_roomId, code, value1, value2, value3);
}

void ChatConnection::OnFailComm() {
  // Read and cleared in one step: the report must match the status that was
  // left, whoever else moves it meanwhile.
  const CHAT_CONN_STATUS previous = m_status.exchange(CHAT_CONN_OFFLINE);
  SetConnectionStatus(CHAT_CONN_OFFLINE);
  KillLogonTimer();
  OnRoomMessage(previous == CHAT_CONN_LOGGING_IN ? CHAT_MSG_LOGON_FAILED : CHAT_MSG_CONNECTION_LOST, 0, 0, 0);
}

void ChatConnection::OnRcvChatAudio(DWORD sender, const char* data, int length) {
  if (m_releasing.load()) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvChatAudio(m_roomId, sender, data, static_cast<UINT>(length));
}

void ChatConnection::OnRcvChatVideo(DWORD sender, const char* data, int length) {
  if (m_releasing.load()) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvChatVideo(m_roomId, sender, data, static_cast<UINT>(length));
}

void ChatConnection::OnRecvMediaData(BYTE kind, DWORD userId, const char* data, int length) {
  if (m_releasing.load()) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvMediaData(kind, m_roomId, userId, data, static_cast<UINT>(length));
}

int ChatConnection::OnOffLine() {
  if (m_status.exchange(CHAT_CONN_OFFLINE) == CHAT_CONN_OFFLINE) return 1;
  SetConnectionStatus(CHAT_CONN_OFFLINE);
  KillLogonTimer();
  OnRoomMessage(CHAT_MSG_CONNECTION_LOST, 0, 0, 0);
  return 1;
}

void ChatConnection::Realse() { m_releasing.store(true); }

DWORD ChatConnection::GetServerHost() {
  const std::vector<IChatConnectionListen*> listeners = Listeners();
  return listeners.empty() ? 0 : listeners.front()->GetServerHost();
}

std::string ChatConnection::GetHost() const {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  return std::string(m_host);
}

sockaddr_in ChatConnection::GetServerAddress() const {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  return m_serverAddr;
}

bool ChatConnection::HasCmdChannel() {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  return m_cmdChannel != nullptr;
}

// ---- Channels -------------------------------------------------------------

ChatChannel* ChatConnection::CreateChannel(int kind, const char* name, unsigned port, const char* host) {
  ChatChannel* channel = nullptr;
  if (kind == static_cast<int>(CHAT_CHANNEL_CMD))
    channel = new (std::nothrow) ChatCmdChannel(this);
  else if (kind == static_cast<int>(CHAT_CHANNEL_MEDIA))
    channel = new (std::nothrow) CChatMediaChannel(this);
  if (!channel) return nullptr;
  if (channel->Open(name, port, host ? host : "", CHAT_CMD_CHANNEL_VERSION) != 1) {
    channel->Stop();
    delete channel;
    return nullptr;
  }
  return channel;
}

ChatChannel* ChatConnection::CreateChannel(int /*kind*/, const char* /*name*/,
                                           const std::vector<MediaServerItem>& /*servers*/) {
  return nullptr;
}

int ChatConnection::DestoryChannel(ChatChannel* channel) {
  if (channel) channel->Stop();
  return 1;
}

void ChatConnection::DestroyChannels() {
  ChatChannel* command;
  ChatChannel* media;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
    command = m_cmdChannel;
    media = m_mediaChannel;
    m_cmdChannel = nullptr;
    m_mediaChannel = nullptr;
  }
  // Stopped outside the lock: a receive thread being joined may be reporting
  // to the listeners, and a request thread may wait for the lock.
  for (ChatChannel* channel : {command, media}) {
    if (!channel) continue;
    channel->Stop();
    delete channel;
  }
}

void ChatConnection::KillLogonTimer() { m_timer->KillTimer(GetLogonTimerId()); }

// ---- Lifecycle -------------------------------------------------------------

int ChatConnection::Open(WORD flevel, unsigned port, const char* host, DWORD userId, const char* text1,
                         const char* text2, const char* text3, WORD value1, DWORD value2, DWORD userFlag,
                         ULONGLONG value3, ULONGLONG value4, BYTE logonByte, ULONGLONG logonValue, BYTE value5,
                         DWORD /*unused1*/, WORD /*unused2*/) {
  m_logonByte = logonByte;
  // The channel's session is the first rand() after this seed. Seeded with
  // the time alone, two opens within one second would reuse the session, and
  // the server would take the new log-on for a repeat of the old one; an
  // object's own open count does not help when a new connection object opens
  // the same room. The process-wide open number goes into bits 16 and up:
  // the generator's first draw takes its bits 16..30 of seed * 214013, and
  // 214013 is odd, so within one second 32768 opens never share a session.
  static std::atomic<unsigned> processOpens{0};
  const unsigned open = processOpens.fetch_add(1, std::memory_order_relaxed) + 1;
  plat::SRand((static_cast<unsigned>(plat::Now()) ^ m_roomId) + (open << 16));
  KillLogonTimer();
  DestroyChannels();
  m_userId.store(0);
  m_userFlag = 0;
  m_status.store(CHAT_CONN_OFFLINE);
  m_flevel = 1;
  m_port = 0;
  m_errorCode = 1536;
  m_flags.store(0);

  ++m_connectCount;
  m_userId.store(userId);
  m_flevel = flevel;
  m_userFlag = userFlag;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
    m_port = static_cast<WORD>(port);
    m_serverAddr = plat::net::MakeAddr(static_cast<uint32_t>(IMUdpSocket::Name2Inet(host ? host : "")), m_port);
    CopyHost(m_host, host);
    for (auto& copy : m_hostCopies) CopyHost(copy, host);
  }

  ChatChannel* channel = CreateChannel(static_cast<int>(CHAT_CHANNEL_CMD), "Cmd", port, host);
  if (!channel) return -1;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
    m_cmdChannel = static_cast<ChatCmdChannel*>(channel);
  }
  plat::Sleep(10);
  return SendLogonRoom(userId, text1, text2, text3, value1, value2, userFlag, value3, value4, logonByte, logonValue,
                       value5);
}

int ChatConnection::SendLogonRoom(DWORD userId, const char* text1, const char* text2, const char* /*text3*/,
                                  WORD /*value1*/, DWORD /*value2*/, DWORD /*value3*/, ULONGLONG /*value4*/,
                                  ULONGLONG /*value5*/, BYTE logonByte, ULONGLONG logonValue, BYTE /*value6*/) {
  m_ownUserId = userId;
  ClearRoomState();

  // Offline is left for logging in in one step, so a time-out or a channel
  // failure running at the same moment sees either the old or the new status.
  CHAT_CONN_STATUS previous = CHAT_CONN_OFFLINE;
  if (!m_status.compare_exchange_strong(previous, CHAT_CONN_LOGGING_IN)) {
    if (previous == CHAT_CONN_LOGGING_IN) return CHAT_RESULT_LOGGING_IN;
    if (previous == CHAT_CONN_IN_ROOM) return CHAT_RESULT_ALREADY_IN_ROOM;
    return CHAT_RESULT_BAD_STATE;
  }
  m_userId.store(userId);
  m_timer->SetTimer(GetLogonTimerId(), LOGON_TIMEOUT);
  SetConnectionStatus(CHAT_CONN_LOGGING_IN);

  UdpOutPacket* packet = NewCommand(CHAT_CMD_LOGON_ROOM);
  if (!packet) {
    SetConnectionStatus(previous);
    return CHAT_RESULT_BUILD_FAILED;
  }
  const char* first = text1 ? text1 : "";
  const char* second = text2 ? text2 : "";
  packet->writeString(first, static_cast<UINT>(std::strlen(first)));
  packet->writeString(second, static_cast<UINT>(std::strlen(second)));
  BYTE raw[8];
  for (int i = 0; i < 8; ++i) raw[i] = static_cast<BYTE>(logonValue >> (8 * i));
  packet->writeData(raw, 8);
  packet->writeByte(logonByte);
  SendCommand(packet);
  return CHAT_RESULT_SENT;
}

int ChatConnection::SendLogoutRoom() {
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
    if (!m_cmdChannel) return -1;
    UdpOutPacket* packet = m_cmdChannel->NewCommandPacket(CHAT_CMD_LOGOUT_ROOM);
    if (packet) m_cmdChannel->SendReliable(packet);
    // Sent once: a logout resent after the next log-on would end that one.
    m_cmdChannel->ClearResendList();
    if (m_mediaChannel) m_mediaChannel->ClearResendList();
  }
  SetConnectionStatus(CHAT_CONN_OFFLINE);
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRoomMessage(m_roomId, CHAT_MSG_LOGGED_OUT, 0, 0, 0);
  return CHAT_RESULT_SENT;
}

int ChatConnection::Close() {
  if (m_status.load() == CHAT_CONN_IN_ROOM) SendLogoutRoom();
  m_status.store(CHAT_CONN_OFFLINE);
  KillLogonTimer();
  DestroyChannels();
  plat::Sleep(10);
  return 1;
}

void ChatConnection::OnTimer(unsigned int id) {
  if (m_status.load() == CHAT_CONN_OFFLINE || id != GetLogonTimerId()) return;
  m_timer->KillTimer(id);
  // Only one of the time-out and the log-on reply may end the logging-in.
  CHAT_CONN_STATUS expected = CHAT_CONN_LOGGING_IN;
  if (!m_status.compare_exchange_strong(expected, CHAT_CONN_OFFLINE)) return;
  SendLogoutRoom();
  SetConnectionStatus(CHAT_CONN_OFFLINE);
  m_timer->KillTimer(id);
  OnRoomMessage(CHAT_MSG_LOGON_FAILED, 0, 0, 0);
}

void ChatConnection::Reconnect() {
  const DWORD address = GetServerHost();
  if (address == 0) return;
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, text, sizeof(text));
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  m_serverAddr = plat::net::MakeAddr(address, m_port);
  CopyHost(m_host, text);
  for (auto& copy : m_hostCopies) CopyHost(copy, text);
  if (m_cmdChannel) m_cmdChannel->SetServerAddr(m_serverAddr);
}

// ---- Log-on reply ------------------------------------------------------------

bool ChatConnection::BeginLogonReply(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_LOGGING_IN) return false;
  const WORD result = packet.readWord();
  if (result == 1) return true;
  CHAT_CONN_STATUS expected = CHAT_CONN_LOGGING_IN;
  if (!m_status.compare_exchange_strong(expected, CHAT_CONN_OFFLINE)) return false;
  SetConnectionStatus(CHAT_CONN_OFFLINE);
  KillLogonTimer();
  OnRoomMessage(result, 0, 0, 0);
  return false;
}

void ChatConnection::CompleteLogon() {
  CHAT_CONN_STATUS expected = CHAT_CONN_LOGGING_IN;
  if (!m_status.compare_exchange_strong(expected, CHAT_CONN_IN_ROOM)) return;  // timed out meanwhile
  KillLogonTimer();
  m_flags.fetch_or(1);
  SetConnectionStatus(CHAT_CONN_IN_ROOM);
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvLogonRoomReply(m_roomId, &m_ownUser, &m_roomInfo);
  // Notices that came while logging in follow the reply, in their order.
  ExeWaitCmd();
}

void ChatConnection::OnRcvLogonRoomReply(UdpInPacket& packet) {
  if (BeginLogonReply(packet)) CompleteLogon();
}

// ---- Packet hand-over --------------------------------------------------------

bool ChatConnection::Push_RecvPacket(int kind, UdpInPacket* packet) {
  if (m_releasing.load() || !packet) return false;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    m_recvQueue.push_back(packet);
  }
  // The message carries no packet: the handler asks for the room's connection
  // and takes one packet from its queue, so a message to a dead window loses
  // nothing but a wake-up.
  ::PostMessage(m_mainWnd.load(), WM_IM_CHATPACKET, static_cast<WPARAM>(m_roomId), static_cast<LPARAM>(kind));
  return true;
}

size_t ChatConnection::GetRecvQueueSize() {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  return m_recvQueue.size();
}

void ChatConnection::ProcessPacket(int kind) {
  if (kind != static_cast<int>(CHAT_CHANNEL_CMD)) return;
  std::unique_ptr<UdpInPacket> packet;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    if (m_recvQueue.empty()) return;
    packet.reset(m_recvQueue.front());
    m_recvQueue.pop_front();
  }
  if (HasCmdChannel()) DispatchPacket(*packet);
}

// ---- Sending -----------------------------------------------------------------

UdpOutPacket* ChatConnection::NewCommand(WORD command) {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  return m_cmdChannel ? m_cmdChannel->NewCommandPacket(command) : nullptr;
}

int ChatConnection::SendCommand(UdpOutPacket* packet) {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  if (!m_cmdChannel) {
    delete packet;
    return -1;
  }
  return m_cmdChannel->SendReliable(packet);
}
