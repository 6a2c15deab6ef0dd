#include "libs/chatroom/ChatConnection100.h"

#include <new>
#include <string>

#include "libs/chatroom/ChatCmdChannel.h"
#include "libs/chatroom/ChatMediaChannel.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "libs/chatroom/RoomReader.h"

namespace {
constexpr UINT kServerEntryBytes = 5;  // address u32, byte u8
}  // namespace

CChatConnection100::CChatConnection100(DWORD roomId) : ChatConnection(roomId) {}

CChatConnection100::~CChatConnection100() {
  // The probe calls AVServerConnected of this class: it ends before this part
  // of the object goes. The channel itself goes with the base.
  if (CChatMediaChannel* media = GetMediaChannel()) media->GetProbe().Stop();
}

void CChatConnection100::OnRcvLogonRoomReply(UdpInPacket& packet) {
  if (!BeginLogonReply(packet)) return;
  // Fields missing from a short reply read as 0 or empty; only whole server
  // entries are taken, however many the count claims.
  RoomReader in(packet);
  ChatOwnUserInfo own;
  own.name = in.Text();
  own.value1 = in.Word();
  own.value2 = in.Word();
  own.value3 = in.Word();
  own.money = in.Raw64();
  own.received = in.Raw64();
  own.byte1 = in.Byte();
  own.byte2 = in.Byte();
  ChatRoomInfo room;
  room.roomId = m_roomId;
  room.name = in.Text();
  room.description = in.Text();
  room.advertisement = in.Text();
  room.isPublic = in.Byte();
  room.authorisation = in.Byte();
  room.maxConfUsers = in.Word();
  room.maxMics = in.Word();
  room.roomSize = in.Word();
  room.byte0 = in.Byte();
  room.autoMic = in.Byte() ? 1 : 0;
  const WORD mediaPort = in.Word();
  const BYTE count = in.Byte();
  for (BYTE i = 0; i < count && in.ok() && in.remaining() >= kServerEntryBytes; ++i) {
    MediaServerItem item;
    item.address = in.Dword();
    item.flag = in.Byte();
    item.port = mediaPort;
    item.reserved = 0;
    room.mediaServers.push_back(item);
  }
  m_ownUser = std::move(own);
  m_roomInfo = std::move(room);
  CompleteLogon();

  if (m_roomInfo.mediaServers.empty() || m_status.load() != CHAT_CONN_IN_ROOM) return;
  ChatChannel* media = CreateChannel(static_cast<int>(CHAT_CHANNEL_MEDIA), "Media", m_roomInfo.mediaServers);
  ChatChannel* old;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
    old = m_mediaChannel;
    m_mediaChannel = media;
  }
  if (old) {
    old->Stop();
    delete old;
  }
}

ChatChannel* CChatConnection100::CreateChannel(int kind, const char* name,
                                               const std::vector<MediaServerItem>& servers) {
  ChatChannel* channel = nullptr;
  if (kind == static_cast<int>(CHAT_CHANNEL_CMD))
    channel = new (std::nothrow) ChatCmdChannel(this);
  else if (kind == static_cast<int>(CHAT_CHANNEL_MEDIA))
    channel = new (std::nothrow) CChatMediaChannel(this);
  if (!channel) return nullptr;
  if (channel->OpenWithServers(name, servers, CHAT_CMD_CHANNEL_VERSION) != 1) {
    channel->Stop();
    delete channel;
    return nullptr;
  }
  return channel;
}

CChatMediaChannel* CChatConnection100::GetMediaChannel() {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  return static_cast<CChatMediaChannel*>(m_mediaChannel);
}

void CChatConnection100::ChangeServer(const char* address, WORD port) {
  // The channel is replaced and deleted only on the UI thread, where this
  // runs too, so it outlives the switch without the channel lock, which is
  // never held while the listeners hear of the new server.
  CChatMediaChannel* media = GetMediaChannel();
  if (media && address) media->ChangeServer(address, port);
}

std::string CChatConnection100::GetCurAVSer() {
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  if (!m_mediaChannel) return std::string();
  return static_cast<CChatMediaChannel*>(m_mediaChannel)->GetServerText();
}

void CChatConnection100::AVServerConnected(const char* address) {
  for (IChatConnectionListen* listener : ConnectionManager::Instance()->GetListenArray())
    listener->OnAVServerConnected(m_roomId, address ? address : "");
}
