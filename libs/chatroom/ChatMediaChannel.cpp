#include "libs/chatroom/ChatMediaChannel.h"

#include <cstring>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "platform/net/Net.h"

namespace net = plat::net;

CChatMediaChannel::CChatMediaChannel(ChatConnection* connection) : ChatChannel(connection, CHAT_CHANNEL_MEDIA) {
  m_probe.SetCallback(this);
}

CChatMediaChannel::~CChatMediaChannel() {
  // The probe thread calls back into this object and the receive thread runs
  // this class's OnPacket: both end before any part of it goes.
  Stop();
}

int CChatMediaChannel::Stop() {
  m_probe.Stop();
  return ChatChannel::Stop();
}

int CChatMediaChannel::OpenWithServers(const char* name, const std::vector<MediaServerItem>& servers,
                                       WORD /*version*/) {
  if (servers.empty()) return -1;
  m_name = name ? name : "";
  m_probe.Stop();
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_mediaLock);
    m_ready = 0;
  }
  // Any earlier socket and thread go; the connect makes new ones with a new
  // session.
  ChatChannel::Stop();
  m_probe.ClearServers();
  for (const MediaServerItem& server : servers) m_probe.AddServer(server.address, server.port);
  m_probe.Start();
  return 1;
}

void CChatMediaChannel::OnDetectResult(ProbeResultList& results) {
  if (results.empty() || !results.front()) return;
  in_addr address{};
  address.s_addr = htonl(results.front()->address);
  const std::string text = net::inet_ntoa(address);
  ConnectServer(results.front()->port, text.c_str());
}

int CChatMediaChannel::ConnectServer(WORD port, const char* address) {
  std::lock_guard<std::mutex> serialise(m_connectLock);
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_mediaLock);
    m_ready = 0;
  }
  // Not this class's Stop: this may run on the probe thread, which must not
  // wait for itself.
  ChatChannel::Stop();
  // Version 2 of the room protocol: the media channel speaks version 1. The
  // open sends one hello and starts the receive thread.
  if (OpenSocket(m_name.c_str(), port, address, CHAT_CMD_CHANNEL_VERSION, 1) != 1) return -1;
  if (m_connection) m_connection->AVServerConnected(address);
  plat::ScopedLock<plat::CriticalSection> lock(m_mediaLock);
  m_ready = 1;
  return 1;
}

int CChatMediaChannel::ChangeServer(const char* address, WORD port) {
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_mediaLock);
    m_ready = 0;
  }
  return ConnectServer(port, address);
}

bool CChatMediaChannel::IsReady() {
  plat::ScopedLock<plat::CriticalSection> lock(m_mediaLock);
  return m_ready != 0;
}

std::string CChatMediaChannel::GetServerText() {
  const sockaddr_in server = GetServerAddr();
  if (server.sin_addr.s_addr == 0) return std::string();
  return net::inet_ntoa(server.sin_addr);
}

int CChatMediaChannel::SendMedia(const char* data, BYTE kind, unsigned length, BYTE index) {
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_mediaLock);
    if (!m_ready) return CHAT_RESULT_MEDIA_NOT_READY;
  }
  if (length > MAX_MEDIA_PAYLOAD || (length > 0 && !data)) return MEDIA_REFUSED;
  const WORD command = kind == 1 ? CHAT_CMD_CHAT_AUDIO : kind == 2 ? CHAT_CMD_CHAT_VIDEO : 0;
  OutPacket packet;
  WriteHeader(packet, command, index);
  packet.writeDword(m_connection ? m_connection->GetUserId() : 0);
  if (length > 0) packet.writeData(data, length);
  SendDatagram(packet);
  return CHAT_RESULT_SENT;
}

bool CChatMediaChannel::OnPacket(UdpInPacket* packet) {
  if (!ChatChannel::OnPacket(packet)) return false;
  const WORD command = packet->getCommand();
  if (command != CHAT_CMD_CHAT_AUDIO && command != CHAT_CMD_CHAT_VIDEO) return false;
  // A datagram without a whole sender id carries no frame.
  if (packet->getSize() < MEDIA_HEADER_SIZE) return false;
  if (!m_connection || m_connection->IsReleasing() ||
      m_connection->GetConnectionStatus() != CHAT_CONN_IN_ROOM)
    return false;
  const DWORD sender = packet->readDword();
  const char* frame = reinterpret_cast<const char*>(packet->getCursor());
  const int length = static_cast<int>(packet->remaining());
  if (command == CHAT_CMD_CHAT_AUDIO)
    m_connection->OnRcvChatAudio(sender, frame, length);
  else
    m_connection->OnRcvChatVideo(sender, frame, length);
  return true;
}

// ---- The connection's media operations ----------------------------------------
// They live with the media channel they send through. The channel pointer is
// read and used under the connection's channel lock, so a channel being
// replaced by Open or Close is never sent through; SendMedia calls no
// listener.

void ChatConnection::OnRcvChatAudio(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM || m_releasing.load() || packet.remaining() < 4) return;
  const DWORD sender = packet.readDword();
  OnRcvChatAudio(sender, reinterpret_cast<const char*>(packet.getCursor()), static_cast<int>(packet.remaining()));
}

void ChatConnection::OnRcvChatVideo(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM || m_releasing.load() || packet.remaining() < 4) return;
  const DWORD sender = packet.readDword();
  OnRcvChatVideo(sender, reinterpret_cast<const char*>(packet.getCursor()), static_cast<int>(packet.remaining()));
}

int ChatConnection::SendChatAudio(int echo, DWORD userId, const char* data, unsigned length, unsigned mediaIndex) {
  if (m_flevel == 1)
    mediaIndex = 0;
  else if (mediaIndex > 1)
    return CHAT_RESULT_NO_MEDIA_CHANNEL;
  if (echo) {
    for (IChatConnectionListen* listener : ConnectionManager::Instance()->GetListenArray())
      listener->OnRcvChatAudio(m_roomId, userId, data, length);
  }
  if (m_status.load() != CHAT_CONN_IN_ROOM) return CHAT_RESULT_NOT_IN_ROOM;
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  if (!m_mediaChannel) return CHAT_RESULT_NO_MEDIA_CHANNEL;
  return static_cast<CChatMediaChannel*>(m_mediaChannel)
      ->SendMedia(data, 1, length, static_cast<BYTE>(mediaIndex + 1));
}

int ChatConnection::SendChatVideo(int echo, DWORD userId, const char* data, unsigned length, unsigned mediaIndex) {
  if (m_releasing.load()) return 0;
  if (echo) {
    for (IChatConnectionListen* listener : ConnectionManager::Instance()->GetListenArray())
      listener->OnRcvChatVideo(m_roomId, userId, data, length);
  }
  if (m_status.load() != CHAT_CONN_IN_ROOM) return CHAT_RESULT_NOT_IN_ROOM;
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  if (!m_mediaChannel) return CHAT_RESULT_NO_VIDEO_CHANNEL;
  return static_cast<CChatMediaChannel*>(m_mediaChannel)->SendMedia(data, 2, length, static_cast<BYTE>(mediaIndex));
}

int ChatConnection::SendMediaData(int /*unused1*/, BYTE kind, unsigned /*unused2*/, const char* data,
                                  unsigned length, unsigned index) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return CHAT_RESULT_NOT_IN_ROOM;
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  if (!m_mediaChannel) return CHAT_RESULT_NO_MEDIA_CHANNEL;
  return static_cast<CChatMediaChannel*>(m_mediaChannel)->SendMedia(data, kind, length, static_cast<BYTE>(index));
}
