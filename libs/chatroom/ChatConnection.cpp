#include "libs/chatroom/ChatConnection.h"

#include <memory>
#include <vector>

#include "libs/chatroom/ChatCmdChannel.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"

ChatConnection::ChatConnection(DWORD roomId) : m_roomId(roomId) {}

ChatConnection::~ChatConnection() {
  if (m_cmdChannel) {
    m_cmdChannel->Stop();
    delete m_cmdChannel;
    m_cmdChannel = nullptr;
  }
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  for (UdpInPacket* packet : m_recvQueue) delete packet;
  m_recvQueue.clear();
}

void ChatConnection::SetConnectionStatus(CHAT_CONN_STATUS status) {
  m_status.store(status);
  const std::vector<IChatConnectionListen*> listeners = ConnectionManager::Instance()->GetListenArray();
  for (IChatConnectionListen* listener : listeners) listener->OnConnectionStatus(status);
}

void ChatConnection::OnRoomMessage(UINT code, DWORD value1, DWORD value2, WORD value3) {
  if (m_releasing.load()) return;
  const std::vector<IChatConnectionListen*> listeners = ConnectionManager::Instance()->GetListenArray();
  for (IChatConnectionListen* listener : listeners)
    listener->OnRoomMessage(m_roomId, code, value1, value2, value3);
}

void ChatConnection::OnFailComm() {
  // Read and cleared in one step: the timer, receive and UI threads all move
  // the status, and the report must match the status that was left.
  const CHAT_CONN_STATUS previous = m_status.exchange(CHAT_CONN_OFFLINE);
  SetConnectionStatus(CHAT_CONN_OFFLINE);
  OnRoomMessage(previous == CHAT_CONN_LOGGING_IN ? CHAT_MSG_LOGON_FAILED : CHAT_MSG_CONNECTION_LOST, 0, 0, 0);
}

bool ChatConnection::Push_RecvPacket(int /*kind*/, UdpInPacket* packet) {
  if (m_releasing.load() || !packet) return false;
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  m_recvQueue.push_back(packet);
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
  if (m_cmdChannel) DispatchPacket(*packet);
}

void ChatConnection::Realse() { m_releasing.store(true); }

ChatChannel* ChatConnection::CreateChannel(int kind, const char* name, unsigned port, const char* host) {
  if (kind != static_cast<int>(CHAT_CHANNEL_CMD)) return nullptr;
  ChatChannel* channel = new ChatCmdChannel(this);
  if (channel->Open(name, port, host, CHAT_CMD_CHANNEL_VERSION) != 1) {
    channel->Stop();
    delete channel;
    return nullptr;
  }
  return channel;
}

void ChatConnection::DispatchPacket(UdpInPacket& packet) {
  switch (packet.getCommand()) {
    case CHAT_CMD_KICKOUT_ROOM:
      OnRcvKickOutReply(packet);
      break;
    default:
      break;
  }
}

void ChatConnection::OnRcvKickOutReply(UdpInPacket& /*packet*/) {}
