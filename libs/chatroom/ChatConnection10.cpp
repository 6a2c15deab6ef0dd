/*
 * Sends and receives room text and takes in the log-on reply, reading each packet field by field
 * in a fixed order. Outgoing text goes first to the local listeners, if an echo is asked for, then
 * into a command packet. The log-on reply fills the own-user and room records between the base
 * class's BeginLogonReply and CompleteLogon.
 */
#include "libs/chatroom/ChatConnection10.h"

#include <cstring>
#include <string>

#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "libs/chatroom/RoomReader.h"
#include "platform/core/Tick.h"

CChatConnection10::CChatConnection10(DWORD roomId) : ChatConnection(roomId) {}

CChatConnection10::~CChatConnection10() = default;

int CChatConnection10::SendChatText(int echo, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic,
                                    const char* message, DWORD /*srcRoom*/) {
  const char* text = message ? message : "";
  // The echo comes before the room check, so listeners get the text even when the call then
  // returns an error.
  if (echo) {
    const DWORD now = static_cast<DWORD>(plat::Now());
    for (IChatConnectionListen* listener : ConnectionManager::Instance()->GetListenArray())
      listener->OnRcvChatText(m_roomId, type, srcUser, dstUser, isPublic, now, text, 0, "");
  }
  if (const int bad = CheckInRoom()) return bad;
  UdpOutPacket* packet = NewCommand(CHAT_CMD_CHAT_TEXT);
  if (!packet) return CHAT_RESULT_NO_CMD_CHANNEL;
  packet->writeByte(type);
  packet->writeDword(dstUser);
  packet->writeByte(isPublic);
  // The length leaves out the terminating zero; a null message goes out as length 0.
  packet->writeString(text, static_cast<UINT>(std::strlen(text)));
  SendCommand(packet);
  return CHAT_RESULT_SENT;
}

void CChatConnection10::OnRcvChatText(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const BYTE type = in.Byte();
  const DWORD src = in.Dword();
  const DWORD dst = in.Dword();
  const BYTE isPublic = in.Byte();
  const DWORD time = in.Dword();
  const std::string message = in.Text();
  // Checked before the loop, so a packet that fails to parse reaches no listener.
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : ConnectionManager::Instance()->GetListenArray())
    listener->OnRcvChatText(m_roomId, type, src, dst, isPublic, time, message.c_str(), 0, "");
}

void CChatConnection10::OnRcvLogonRoomReply(UdpInPacket& packet) {
  if (!BeginLogonReply(packet)) return;
  // Fields missing from a short reply read as 0 or empty.
  RoomReader in(packet);
  ChatOwnUserInfo own;
  own.name = in.Text();
  own.value1 = in.Word();
  own.value2 = in.Word();
  own.value3 = in.Word();
  own.money = in.Raw64();
  own.received = in.Raw64();
  own.byte1 = in.Byte();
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
  // Both records are stored before CompleteLogon, so it runs with this reply's values.
  m_ownUser = std::move(own);
  m_roomInfo = std::move(room);
  CompleteLogon();
}
