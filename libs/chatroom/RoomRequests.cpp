// The requests of ChatConnection: each checks the status and the command
// channel, builds one reliable command packet and sends it. Called from the
// client's UI thread and the room plug-in's threads.
#include <cstring>

#include "libs/chatroom/ChatCmdChannel.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "platform/core/Tick.h"

namespace {

// A null text goes out as an empty string, so a field keeps its place in the packet. The length
// passed on is strlen's count, without the terminator.
void WriteText(OutPacket& packet, const char* text) {
  const char* t = text ? text : "";
  packet.writeString(t, static_cast<UINT>(std::strlen(t)));
}

// What SendRequest answers without a channel where the caller maps it itself:
// never a sequence, never -1.
constexpr int kNoChannel = -2;

}  // namespace

// Gives 0 in the room and otherwise a result code that has to be nonzero, because callers test it
// with a plain if and hand it straight back. It runs before SendRequest takes the channel lock.
int ChatConnection::CheckInRoom() const {
  return m_status.load() == CHAT_CONN_IN_ROOM ? 0 : CHAT_RESULT_NOT_IN_ROOM;
}

// The shared path of the requests. With no channel it returns noChannel unchanged, with no packet
// -1, and otherwise what SendReliable answers. The body callback appends the fields after the
// packet is made, so the order of its writes is the order on the wire.
template <class F>
int ChatConnection::SendRequest(WORD command, int noChannel, F body) {
  // Held over the test, the build and the send, so code that swaps m_cmdChannel under this lock
  // cannot do so halfway. The body runs under it too and should do no more than write fields.
  plat::ScopedLock<plat::CriticalSection> lock(m_channelLock);
  if (!m_cmdChannel) return noChannel;
  UdpOutPacket* packet = m_cmdChannel->NewCommandPacket(command);
  if (!packet) return -1;
  body(*packet);
  // The packet is handed over here and not touched afterwards.
  return m_cmdChannel->SendReliable(packet);
}

int ChatConnection::SendKickOutRoom(DWORD userId, BYTE action) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_KICKOUT_ROOM, -1, [&](OutPacket& p) {
    p.writeDword(userId);
    p.writeByte(action);
  });
}

// Has no status check, so it can also go out during the log-on. Without a channel the answer is 0,
// not the -1 of the requests that need the room.
int ChatConnection::RequestRoomVisitor(DWORD /*unused*/) {
  return SendRequest(CHAT_CMD_ROOM_VISITOR, 0, [](OutPacket&) {});
}

int ChatConnection::SendForbidChat(DWORD userId) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_FORBID_CHAT, -1, [&](OutPacket& p) { p.writeDword(userId); });
}

// The three texts come first and the two bytes last. A null text is still written, as an empty
// one, so the later fields do not move up.
int ChatConnection::SendModifyInfo(const char* text1, const char* text2, const char* text3, BYTE a, BYTE b) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_MODIFY_INFO, -1, [&](OutPacket& p) {
    WriteText(p, text1);
    WriteText(p, text2);
    WriteText(p, text3);
    p.writeByte(a);
    p.writeByte(b);
  });
}

int ChatConnection::SendModifyPass(const char* text1, const char* text2) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_MODIFY_PASS, -1, [&](OutPacket& p) {
    WriteText(p, text1);
    WriteText(p, text2);
  });
}

int ChatConnection::SendRoomOpen() {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_ROOM_OPEN, -1, [](OutPacket&) {});
}

int ChatConnection::SendRoomClose() {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_ROOM_CLOSE, -1, [](OutPacket&) {});
}

// The text argument is ignored; the body is the single byte.
int ChatConnection::SendJoinConf(const char* /*unused*/, BYTE value) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_JOIN_CONF, -1, [&](OutPacket& p) { p.writeByte(value); });
}

int ChatConnection::SendExitConf() {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_EXIT_CONF, -1, [](OutPacket&) {});
}

int ChatConnection::SendKickOutConf(DWORD userId) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_KICKOUT_CONF, -1, [&](OutPacket& p) { p.writeDword(userId); });
}

int ChatConnection::SendConfDragIn(DWORD userId) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_CONF_DRAGIN, -1, [&](OutPacket& p) { p.writeDword(userId); });
}

int ChatConnection::SendCancelCfWait(DWORD userId) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_CANCEL_CFWAIT, -1, [&](OutPacket& p) { p.writeDword(userId); });
}

// Like RequestRoomVisitor: no status check, no body, and 0 when there is no channel.
int ChatConnection::RequestRoomCFwaitList(DWORD /*unused*/) {
  return SendRequest(CHAT_CMD_CFWAIT_LIST, 0, [](OutPacket&) {});
}

// The bool is turned into exactly 1 or 0 for the wire byte.
int ChatConnection::SendChangeAutoMicStatus(bool on) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_AUTOMIC_STATUS, -1, [&](OutPacket& p) { p.writeByte(on ? 1 : 0); });
}

int ChatConnection::SendAdjustCfWait(DWORD userId) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_ADJUST_CFWAIT, -1, [&](OutPacket& p) { p.writeDword(userId); });
}

int ChatConnection::SendUseGift(DWORD a, DWORD b, DWORD c) {
  if (const int bad = CheckInRoom()) return bad;
  return SendRequest(CHAT_CMD_USE_GIFT, -1, [&](OutPacket& p) {
    p.writeDword(a);
    p.writeDword(b);
    p.writeDword(c);
  });
}

// The echo to the listeners comes before the status check, so they see the text even when the call
// then returns CHAT_RESULT_NOT_IN_ROOM. srcUser is used for that echo alone and is not written to
// the packet.
int ChatConnection::SendChatText(int echo, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic,
                                 const char* message, DWORD srcRoom) {
  const char* text = message ? message : "";
  if (echo) {
    const DWORD now = static_cast<DWORD>(plat::Now());
    for (IChatConnectionListen* listener : ConnectionManager::Instance()->GetListenArray())
      listener->OnRcvChatText(m_roomId, type, srcUser, dstUser, isPublic, now, text, srcRoom, "");
  }
  if (const int bad = CheckInRoom()) return bad;
  const int sent = SendRequest(CHAT_CMD_CHAT_TEXT, kNoChannel, [&](OutPacket& p) {
    p.writeByte(type);
    p.writeDword(dstUser);
    p.writeByte(isPublic);
    WriteText(p, text);
    p.writeDword(srcRoom);
  });
  // kNoChannel gets its own code here. A sequence number is not passed on: the caller sees
  // CHAT_RESULT_SENT instead.
  return sent == kNoChannel ? CHAT_RESULT_NO_CMD_CHANNEL : CHAT_RESULT_SENT;
}

// Skips the room check, so an existing channel is enough to send. A null nick or message is
// written as an empty text.
int ChatConnection::SendGlobleMsg(int /*unused*/, DWORD userId, const char* nick, DWORD room, DWORD colour,
                                  BYTE actionType, BYTE bold, BYTE italic, DWORD fontSize, const char* message) {
  const int sent = SendRequest(CHAT_CMD_GLOBLE_MSG, kNoChannel, [&](OutPacket& p) {
    p.writeDword(userId);
    WriteText(p, nick);
    p.writeDword(room);
    p.writeDword(colour);
    p.writeByte(actionType);
    p.writeByte(bold);
    p.writeByte(italic);
    p.writeDword(fontSize);
    WriteText(p, message);
  });
  return sent == kNoChannel ? CHAT_RESULT_NO_CMD_CHANNEL : CHAT_RESULT_SENT;
}
