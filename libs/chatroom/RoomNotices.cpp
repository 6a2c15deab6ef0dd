// The notices and replies the chat-room server sends to a room connection:
// the dispatch by command code and one parser per notice. All of it runs on
// the client's UI thread inside ChatConnection::ProcessPacket.
//
// Status rules: deferred notices (members, microphone queue, black list ...)
// are ignored offline, kept while logging in and reported in the room; room
// notices are reported only in the room; started notices in any status but
// offline; the rest always. Every body is read whole before anything is
// reported or stored. A body that ends early reads as zeros and empty texts
// from there on; a notice with a length or a count that points past the end of
// the datagram (a counted item cut short included) is dropped.
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "libs/chatroom/RoomReader.h"
#include "libs/chatroom/WaitCmd.h"

namespace {

// Smallest wire size of the repeated items, for checking counts.
constexpr UINT kMemberMinBytes = 32;      // with an empty nick
// The fields OnRcvMultiOnline reads one by one add up to 22 bytes, counting 2 for the nick's
// length; the two raw arrays make up the rest. Resizing either array changes this number too.
constexpr UINT kMultiPlaceMinBytes = 38;  // with an empty nick
// A Dword address and a Byte flag, 4 + 1.
constexpr UINT kServerBytes = 5;
// A Dword user id and a Word rank, 4 + 2.
constexpr UINT kManagerBytes = 6;
constexpr UINT kUinBytes = 4;
// Two empty texts, each just its 2-byte length.
constexpr UINT kMusicPairMinBytes = 4;

// Returns the list by value, so each loop walks its own copy and a listener may register or
// unregister others from inside a callback. The pointers are not owned: a listener has to stay
// alive until the loop that calls it is done.
std::vector<IChatConnectionListen*> Listeners() { return ConnectionManager::Instance()->GetListenArray(); }

}  // namespace

// Picks the parser by command code alone. Each parser does its own status check and reads the body
// from the packet's current position, so nothing may be read from the body here. A code without a
// case is ignored.
void ChatConnection::DispatchPacket(UdpInPacket& packet) {
  switch (packet.getCommand()) {
    case CHAT_CMD_LOGON_ROOM: OnRcvLogonRoomReply(packet); break;
    case CHAT_CMD_KICKOUT_ROOM: OnRcvKickOutReply(packet); break;
    case CHAT_CMD_ROOM_VISITOR: OnRcvRoomVisitor(packet); break;
    case CHAT_CMD_MODIFY_INFO: OnRcvModifyInfoReply(packet); break;
    case CHAT_CMD_MODIFY_PASS: OnRcvModifyPassReply(packet); break;
    case CHAT_CMD_ROOM_OPEN: OnRcvRoomOpenReply(packet); break;
    case CHAT_CMD_ROOM_CLOSE: OnRcvRoomCloseReply(packet); break;
    case CHAT_CMD_JOIN_CONF: OnRcvConfJoinReply(packet); break;
    case CHAT_CMD_EXIT_CONF: OnRcvConfExitReply(packet); break;
    case CHAT_CMD_KICKOUT_CONF: OnRcvConfKickOutReply(packet); break;
    case CHAT_CMD_CFWAIT_LIST: OnRcvCfWaitList(packet); break;
    case CHAT_CMD_AUTOMIC_STATUS: OnAutoMicStateChangeReplye(packet); break;
    case CHAT_CMD_CHAT_TEXT: OnRcvChatText(packet); break;
    case CHAT_CMD_USER_ONLINE: OnRcvUserOnline(packet); break;
    case CHAT_CMD_USER_OFFLINE: OnRcvUserOffline(packet); break;
    case CHAT_CMD_KICKOUT_NOTICE: OnRcvKickOut(packet); break;
    case CHAT_CMD_CONF_JOIN_NOTICE: OnRcvConfJoin(packet); break;
    case CHAT_CMD_CONF_EXIT_NOTICE: OnRcvConfExit(packet); break;
    case CHAT_CMD_CONF_KICKOUT_NOTICE: OnRcvConfKickOut(packet); break;
    case CHAT_CMD_ADD_CFWAIT_NOTICE: OnRcvAddCfWait(packet); break;
    case CHAT_CMD_REMOVE_CFWAIT_NOTICE: OnRcvRemoveCfWait(packet); break;
    case CHAT_CMD_AUTOMIC_CHANGE_NOTICE: OnRcvAutoMicStatusChange(packet); break;
    case CHAT_CMD_ROOM_INFO: OnRcvRoomInfo(packet); break;
    case CHAT_CMD_ROOM_BROADCAST: OnRcvRoomBroadCast(packet); break;
    case CHAT_CMD_ROOM_OPENED: OnRcvRoomOpen(packet); break;
    case CHAT_CMD_ROOM_CLOSED: OnRcvRoomClose(packet); break;
    case CHAT_CMD_GIFT_NOTICE: OnRcvUseGift(packet); break;
    case CHAT_CMD_NOTIFY_MSG: onRcvNtyMsg(packet); break;
    case CHAT_CMD_GLOBLE_MSG_NOTICE: OnRcvGlobleMsg(packet); break;
    case CHAT_CMD_PRIZE: OnRcvPrize(packet); break;
    case CHAT_CMD_GREAT_GIFT_MSG: OnRecvGreatGiftMsg(packet); break;
    default: break;
  }
}

// ---- Deferred commands -------------------------------------------------------

bool ChatConnection::DeferOrReport(std::unique_ptr<WaitCmd> command) {
  // True tells the caller to report the notice now; false means it was either dropped or queued,
  // and the caller must stop. The command is consumed either way, so a caller that gets true has
  // to report from its own copy of the fields. A status other than offline or logging in counts as
  // being in the room.
  switch (m_status.load()) {
    case CHAT_CONN_OFFLINE:
      return false;
    case CHAT_CONN_LOGGING_IN:
      // Appending keeps arrival order, which ExeWaitCmd relies on when it replays the queue.
      if (command) m_waitCmds.push_back(std::move(command));
      return false;
    default:
      return true;
  }
}

// Replays what DeferOrReport queued during log-on. The commands are owned by the local vector and
// are destroyed when this returns.
void ChatConnection::ExeWaitCmd() {
  // Taken first: a listener may close or reopen the connection from a call.
  std::vector<std::unique_ptr<WaitCmd>> commands = std::move(m_waitCmds);
  // The member queue is empty before the first call, so a notice deferred while listeners run
  // starts a new queue instead of changing the one being walked.
  m_waitCmds.clear();
  // Each listener gets the full history in arrival order before the next one is served: with
  // listeners A and B and commands 1 and 2, the calls run A1, A2, B1, B2.
  for (IChatConnectionListen* listener : Listeners())
    for (const std::unique_ptr<WaitCmd>& command : commands) command->Execute(m_roomId, listener);
}

// ---- Members -------------------------------------------------------------------

namespace {

// One member, as far as the body holds it: fields past its end read as 0.
MemberUnit ReadMember(RoomReader& in) {
  // The statements follow the wire order and must not be rearranged. With an empty nick they take
  // 4+2+2+2+1+2+8+8+1+2 = 32 bytes, which is kMemberMinBytes; a field added here changes that
  // constant too.
  MemberUnit member;
  member.userId = in.Dword();
  member.nick = in.Text();
  member.face = in.Word();
  member.customFace = in.Word();
  member.level = in.Byte();
  member.rank = in.Word();
  member.money = in.Raw64();
  member.received = in.Raw64();
  member.richerOrder = in.Byte();
  member.flags = in.Word();
  // Not on the wire, so it is set here.
  member.status = 0;
  // Either of the two lowest flag bits makes the kind 7: flags 0x0002 give 7, while 0x0004 gives
  // 3. Flags missing from a short body read as 0 and so give 3.
  member.memberKind = (member.flags & 0x3) ? 7 : 3;
  return member;
}

}  // namespace

// Reads one member without a count in front. It fails only when the nick's length points past the
// datagram, and then leaves the list untouched; a body that stops early still adds a member with
// zeros in the missing fields.
bool ChatConnection::AppendUserMember(UdpInPacket& packet, MemberList& members) {
  RoomReader in(packet);
  MemberUnit member = ReadMember(in);
  if (!in.ok()) return false;
  members.push_back(std::move(member));
  return true;
}

// The offline check comes first to spare the parsing; DeferOrReport then decides between queueing
// and reporting.
void ChatConnection::OnRcvUserOnline(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  MemberList one;
  if (!AppendUserMember(packet, one)) return;
  auto command = std::make_unique<OnlineCmd>(one.front());
  if (!DeferOrReport(std::move(command))) return;
  // The first command has been moved away and is gone by now, so the live report needs a second
  // one. Running the same command class keeps live and replayed reports alike.
  OnlineCmd live(one.front());
  for (IChatConnectionListen* listener : Listeners()) live.Execute(m_roomId, listener);
}

// Collects the member list, which may come in several parts, and reports it once enough parts have
// been counted. Parts are appended in the order they arrive.
void ChatConnection::OnRcvRoomVisitor(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  // Read only to move past it, as is the word after the part count.
  in.Dword();
  const WORD parts = in.Word();
  in.Word();
  const WORD count = in.Word();
  // Checked before the reserve, so a false count cannot cause a large allocation. With 100 bytes
  // left, 100 / 32 = 3 members can fit and a count of 4 drops the part.
  if (!in.Fits(count, kMemberMinBytes)) return;
  // Members gather in a local list first: a part dropped halfway adds nothing to m_members and is
  // not counted as received.
  MemberList read;
  read.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    read.push_back(ReadMember(in));
    in.FailIfEnded();  // a member cut short: the count pointed past the end
    if (!in.ok()) return;
  }
  // The first accepted part sets the total; 0 means it is not known yet. Later parts do not change
  // it.
  if (m_visitorPartsExpected == 0) m_visitorPartsExpected = parts;
  ++m_visitorPartsReceived;
  m_members.insert(m_members.end(), read.begin(), read.end());
  // With 3 parts expected, the first two only collect and the third reports the whole list. A
  // total of 0 reports at once, because 1 received is not less than 0.
  if (m_visitorPartsReceived < m_visitorPartsExpected) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvRoomVisitor(m_roomId, m_members);
}

// ---- Deferred notices ------------------------------------------------------------

namespace {

// Reads the notice's fields into a deferred command; null when the body is
// short.
template <class Cmd, class... Fields>
std::unique_ptr<WaitCmd> Read(RoomReader& in, Fields... fields) {
  // The nothrow form turns a failed allocation of the command into null, which the callers treat
  // like a dropped notice. The fields arrive by value, so the caller's own variables stay usable
  // for the live report.
  auto command = std::unique_ptr<WaitCmd>(new (std::nothrow) Cmd(fields...));
  // Turns false for a text length or a count past the end. A body that merely stops early passes,
  // and the command carries zeros for what was missing.
  if (!in.ok()) return nullptr;
  return command;
}

}  // namespace

// The pattern of the deferred notices below: read the fields into locals, build the command from
// them, then either leave it in the queue or report the locals directly.
void ChatConnection::OnRcvUserOffline(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  auto command = Read<OfflineCmd>(in, user);
  // The order of the two tests matters: a null command must not reach DeferOrReport, which would
  // answer true in the room and have the dropped notice reported.
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvUserOffline(m_roomId, user);
}

void ChatConnection::OnRcvKickOut(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD target = in.Dword();
  const DWORD operatorId = in.Dword();
  const BYTE action = in.Byte();
  const DWORD value1 = in.Dword();
  const WORD value2 = in.Word();
  auto command = Read<KickoutCmd>(in, target, operatorId, action);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvKickOut(m_roomId, target, operatorId, action, value1, value2);
}

// The fields take 4+1+2+4 bytes. A body of 7 bytes is still reported, with operatorId 0.
void ChatConnection::OnRcvConfJoin(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  const BYTE index = in.Byte();
  const WORD time = in.Word();
  const DWORD operatorId = in.Dword();
  auto command = Read<ConfJoinCmd>(in, user, index, time, operatorId);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfJoin(m_roomId, user, index, time, operatorId);
}

// A body holding just the user's 4 bytes gives operatorId 0.
void ChatConnection::OnRcvConfExit(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  const DWORD operatorId = in.Dword();
  auto command = Read<ConfExitCmd>(in, user, operatorId);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfExit(m_roomId, user, operatorId);
}

void ChatConnection::OnRcvConfKickOut(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  const DWORD operatorId = in.Dword();
  auto command = Read<ConfKickoutCmd>(in, user, operatorId);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfKickOut(m_roomId, user, operatorId);
}

void ChatConnection::OnRcvAddCfWait(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  auto command = Read<AddCfWaitCmd>(in, user);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvAddCfWait(m_roomId, user);
}

void ChatConnection::OnRcvRemoveCfWait(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  auto command = Read<RemoveCfWaitCmd>(in, user);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvRemoveCfWait(m_roomId, user);
}

void ChatConnection::OnRcvAddBlackList(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  auto command = Read<AddBlackListCmd>(in, user);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvAddBlackList(m_roomId, user);
}

void ChatConnection::OnRcvFreeBlackList(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  auto command = Read<FreeBlackListCmd>(in, user);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvFreeBlackList(m_roomId, user);
}

void ChatConnection::OnRcvSync(UdpInPacket& packet) {
  RoomReader in(packet);
  const BYTE value = in.Byte();
  auto command = Read<SyncCmd>(in, value);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvSync(m_roomId, value);
}

// The text comes first and has a variable size, so the two values can be found only after reading
// it. A text length past the end fails the reader and drops the notice.
void ChatConnection::OnRcvWBUrl(UdpInPacket& packet) {
  RoomReader in(packet);
  const std::string url = in.Text();
  const DWORD value1 = in.Dword();
  const DWORD value2 = in.Dword();
  auto command = Read<WBUrlCmd>(in, url, value1, value2);
  if (!command || !DeferOrReport(std::move(command))) return;
  // The pointer refers to the local string and is good only during the call; a listener that keeps
  // the text has to copy it.
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvWBUrl(m_roomId, url.c_str(), value1, value2);
}

void ChatConnection::OnRcvWBDef(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD value = in.Dword();
  auto command = Read<WBDefCmd>(in, value);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvWBDef(m_roomId, value);
}

void ChatConnection::OnRcvPlayMusic(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD value = in.Dword();
  const WORD count = in.Word();
  // Each pair needs at least its two length words, so this bounds the reserve below as well as the
  // loop.
  if (!in.Fits(count, kMusicPairMinBytes)) return;
  MusicList music;
  music.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    std::string first = in.Text();
    std::string second = in.Text();
    // Fits proves room only for empty texts. With a count of 2 and 8 bytes left, a first pair of 6
    // bytes leaves 2, enough for one more length but not two. The missing text would read as
    // empty, so the reader has to be failed by hand.
    in.FailIfEnded();
    if (!in.ok()) return;
    music.emplace_back(std::move(first), std::move(second));
  }
  // The command is built from a copy of the list, because the live report below still needs the
  // local one.
  auto command = Read<PlayMusicCmd>(in, value, music);
  if (!command || !DeferOrReport(std::move(command))) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvPlayMusic(m_roomId, value, music);
}

// ---- Room notices (in the room only) -----------------------------------------------

void ChatConnection::OnRcvChatText(UdpInPacket& packet) {
  // Unlike the deferred notices, chat that arrives while logging in is dropped and not queued. The
  // same test opens each parser of this section.
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const BYTE type = in.Byte();
  const DWORD src = in.Dword();
  const DWORD dst = in.Dword();
  const BYTE isPublic = in.Byte();
  const DWORD time = in.Dword();
  const std::string message = in.Text();
  DWORD srcRoom = in.Dword();
  const std::string nick = in.Text();
  if (!in.ok()) return;
  // Listeners see 0 for a message from this room: in room 5, a source room of 5 becomes 0 and 7
  // stays 7. A body that leaves the field off gives 0 as well.
  if (srcRoom == m_roomId) srcRoom = 0;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvChatText(m_roomId, type, src, dst, isPublic, time, message.c_str(), srcRoom, nick.c_str());
}

void ChatConnection::OnRcvConfLoseMic(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const DWORD user = in.Dword();
  // Running out of bytes does not clear ok(), so an empty body is reported as user 0. This holds
  // for every parser that reads only fixed-size fields.
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfLoseMic(m_roomId, user);
}

void ChatConnection::OnRcvConfGetMic(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const DWORD user = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfGetMic(m_roomId, user);
}

// The invitation text can fail the reader through its length; the notice is then dropped, user id
// included.
void ChatConnection::OnRcvConfInvite(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const DWORD user = in.Dword();
  const std::string text = in.Text();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfInvite(m_roomId, user, text.c_str());
}

void ChatConnection::OnRcvAddManager(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const DWORD user = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvAddManager(m_roomId, user);
}

void ChatConnection::OnRcvDelManager(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const DWORD user = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvDelManager(m_roomId, user);
}

void ChatConnection::OnRcvConfStatus(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const DWORD user = in.Dword();
  const BYTE status = in.Byte();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfStatus(m_roomId, user, status);
}

// Three words in wire order; a body of 4 bytes reports the third as 0.
void ChatConnection::OnChangeMaxMember(UdpInPacket& packet) {
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const WORD value1 = in.Word();
  const WORD value2 = in.Word();
  const WORD value3 = in.Word();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnChangeMaxMember(m_roomId, value1, value2, value3);
}

// ---- Started notices (any status but offline) ------------------------------------------

void ChatConnection::OnRcvCfWaitList(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  // Each notice replaces the list, unlike the manager, microphone and black lists below, which are
  // appended to. An empty body therefore reports an empty list.
  m_waitList.clear();
  // The list ends at a 0 or with the body.
  while (in.remaining() >= kUinBytes) {
    const DWORD user = in.Dword();
    // Anything after the 0 is ignored: 10, 20, 0, 30 gives a list of 10 and 20. One to three stray
    // bytes at the end are left unread by the loop condition.
    if (user == 0) break;
    m_waitList.push_back(user);
  }
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvCfWaitList(m_roomId, m_waitList);
}

void ChatConnection::OnRcvRoomInfo(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  // Works on a copy, so a notice dropped partway leaves the stored record as it was. A field the
  // body leaves off is still overwritten with 0 or an empty text.
  ChatRoomInfo room = m_roomInfo;
  // Taken from the connection; the notice body carries no room id.
  room.roomId = m_roomId;
  room.name = in.Text();
  room.description = in.Text();
  room.advertisement = in.Text();
  room.isPublic = in.Byte();
  room.authorisation = in.Byte();
  room.confStatus = in.Byte();
  room.value0 = in.Word();
  room.maxConfUsers = in.Word();
  room.maxMics = in.Word();
  room.maxManagers = in.Word();
  room.roomSize = in.Word();
  room.byte0 = in.Byte();
  const BYTE servers = in.Byte();
  // Also stops here when one of the three texts above had a bad length, since Fits refuses once
  // the reader has failed. A body that ended earlier gives a server count of 0, which fits.
  if (!in.Fits(servers, kServerBytes)) return;
  // The byte counter cannot wrap: the largest count is 255, and the loop ends when i reaches it.
  for (BYTE i = 0; i < servers; ++i) {
    MediaServerItem item;
    item.address = in.Dword();
    item.flag = in.Byte();
    room.mediaServers.push_back(item);
  }
  room.trailing = in.Word();
  if (!in.ok()) return;
  // Stored before the calls because listeners are handed a pointer to this very record and not to
  // the local one.
  m_roomInfo = std::move(room);
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvRoomInfo(m_roomId, &m_roomInfo);
}

void ChatConnection::OnRcvUseGift(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  const DWORD src = in.Dword();
  const DWORD dst = in.Dword();
  const DWORD gift = in.Dword();
  const DWORD amount = in.Dword();
  // Remain 0 when the own user is neither giver nor receiver, and the two fields are then not read
  // at all. A listener has to compare src and dst with the own id to tell this from a real balance
  // of 0.
  ULONGLONG moneyLeft = 0;
  ULONGLONG receivedLeft = 0;
  // Only the giver and the receiver learn what they have left.
  if (src == m_ownUserId || dst == m_ownUserId) {
    moneyLeft = in.Raw64();
    receivedLeft = in.Raw64();
  }
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvUseGift(m_roomId, src, dst, gift, amount, moneyLeft, receivedLeft);
}

void ChatConnection::OnRcvPrize(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  const DWORD src = in.Dword();
  const DWORD dst = in.Dword();
  const DWORD prize = in.Dword();
  const DWORD count = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvPrize(m_roomId, src, dst, prize, count);
}

void ChatConnection::OnRcvManagerList(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  const WORD count = in.Word();
  // Once this passes, all count * 6 bytes are known to be there and the fixed-size reads cannot
  // run out. That is why the entries can go straight into m_managers without a local list.
  if (!in.Fits(count, kManagerBytes)) return;
  for (WORD i = 0; i < count; ++i) {
    ManagerUnit manager;
    manager.userId = in.Dword();
    manager.rank = in.Word();
    m_managers.push_back(manager);
  }
  // Listeners get the whole collected list, with the entries of earlier notices in front of the
  // new ones.
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvManagerList(m_roomId, m_managers);
}

void ChatConnection::OnRcvMultiOnline(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  const WORD count = in.Word();
  if (!in.Fits(count, kMultiPlaceMinBytes)) return;
  // A local list is needed here because the nick varies in size, so an item can still be cut short
  // after Fits has passed.
  MultiPlaceList read;
  read.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    MultiPlaceUnit unit;
    unit.userId = in.Dword();
    unit.value = in.Dword();
    unit.nick = in.Text();
    unit.word1 = in.Word();
    unit.word2 = in.Word();
    unit.dword = in.Dword();
    // The size comes from the array itself, so it also sets how many wire bytes are taken. If they
    // are not all there, the array is filled with zeros.
    in.Raw(unit.raw1, sizeof(unit.raw1));
    unit.byte1 = in.Byte();
    in.Raw(unit.raw2, sizeof(unit.raw2));
    unit.word3 = in.Word();
    unit.byte2 = in.Byte();
    in.FailIfEnded();
    if (!in.ok()) return;
    read.push_back(std::move(unit));
  }
  // Reached only with every item complete; the new places go behind those already known.
  m_multiPlaces.insert(m_multiPlaces.end(), read.begin(), read.end());
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvMultiOnline(m_roomId, m_multiPlaces);
}

void ChatConnection::OnRcvConfMicList(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  const WORD count = in.Word();
  if (!in.Fits(count, kUinBytes)) return;
  // Fits has proved 4 bytes for each entry, so appending directly cannot leave half a list.
  // OnRcvBlackList relies on the same thing.
  for (WORD i = 0; i < count; ++i) m_micList.push_back(in.Dword());
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvConfMicList(m_roomId, m_micList);
}

void ChatConnection::OnRcvBlackList(UdpInPacket& packet) {
  if (m_status.load() == CHAT_CONN_OFFLINE) return;
  RoomReader in(packet);
  const WORD count = in.Word();
  if (!in.Fits(count, kUinBytes)) return;
  for (WORD i = 0; i < count; ++i) m_blackList.push_back(in.Dword());
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvBlackList(m_roomId, m_blackList);
}

// ---- Notices in any status --------------------------------------------------------------

void ChatConnection::OnRcvGlobleMsg(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD user = in.Dword();
  const std::string nick = in.Text();
  const DWORD room = in.Dword();
  const DWORD colour = in.Dword();
  const BYTE actionType = in.Byte();
  const BYTE bold = in.Byte();
  const BYTE italic = in.Byte();
  const DWORD fontSize = in.Dword();
  const std::string message = in.Text();
  // The one notice in this section that is still limited to the room; the others report in any
  // status. The room passed on from the body is separate from m_roomId, the connection's own.
  if (!in.ok() || m_status.load() != CHAT_CONN_IN_ROOM) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvGlobleMsg(m_roomId, user, nick.c_str(), room, colour, actionType, bold, italic, fontSize,
                             message.c_str());
}

// Hands the result on as it is. Unlike OnResultReply it works in any status and raises no room
// message for a result other than 1.
void ChatConnection::OnAutoMicStateChangeReplye(UdpInPacket& packet) {
  RoomReader in(packet);
  const WORD result = in.Word();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnAutoMicStateChangeReply(m_roomId, result);
}

void ChatConnection::OnRcvAutoMicStatusChange(UdpInPacket& packet) {
  RoomReader in(packet);
  const BYTE automatic = in.Byte();
  const DWORD user = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRcvAutoMicStatusChange(m_roomId, automatic != 0, user);
}

void ChatConnection::OnRcvRoomBroadCast(UdpInPacket& packet) {
  RoomReader in(packet);
  // Read once and given to every listener alike.
  const std::string text = in.Text();
  if (!in.ok()) return;
  // Broadcasts go out through the log-on notice callback, with the fixed code 1001 and a 0 in
  // place of values from the body. Listeners must tell them from other notices by that code.
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvLogonNotice(m_roomId, 1001, 0, text.c_str());
}

void ChatConnection::OnRcvRoomOpen(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD value = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvRoomOpen(m_roomId, value);
}

void ChatConnection::OnRcvRoomClose(UdpInPacket& packet) {
  RoomReader in(packet);
  const DWORD value = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvRoomClose(m_roomId, value);
}

void ChatConnection::onRcvNtyMsg(UdpInPacket& packet) {
  RoomReader in(packet);
  const std::string text = in.Text();
  if (!in.ok()) return;
  // Eight bytes of no use to the client follow.
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvNtyMsg(m_roomId, text.c_str());
}

// Same body as onRcvNtyMsg, a single text, but delivered through a callback of its own.
void ChatConnection::onRcvSysMsg(UdpInPacket& packet) {
  RoomReader in(packet);
  const std::string text = in.Text();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners()) listener->OnRcvSysMsg(m_roomId, text.c_str());
}

void ChatConnection::OnRecvGreatGiftMsg(UdpInPacket& packet) {
  RoomReader in(packet);
  // On the wire each name comes before its id, while the callback takes the id first. The reads
  // must keep the wire order, and a bad length in any of the three texts drops the whole notice.
  const std::string roomName = in.Text();
  const DWORD giftRoom = in.Dword();
  const std::string srcName = in.Text();
  const DWORD src = in.Dword();
  const std::string dstName = in.Text();
  const DWORD dst = in.Dword();
  const DWORD gift = in.Dword();
  const DWORD prize = in.Dword();
  const DWORD amount = in.Dword();
  if (!in.ok()) return;
  for (IChatConnectionListen* listener : Listeners())
    listener->OnRecvGreatGiftMsg(m_roomId, giftRoom, roomName.c_str(), src, srcName.c_str(), dst, dstName.c_str(),
                                 gift, prize, amount);
}

// The command has a case in DispatchPacket, but nothing is read from the reply or told to
// listeners.
void ChatConnection::OnRcvKickOutReply(UdpInPacket& /*packet*/) {}

// ---- Replies with a result ----------------------------------------------------------------

void ChatConnection::OnResultReply(UdpInPacket& packet, void (IChatConnectionListen::*slot)(DWORD, WORD)) {
  // Shared body of the replies generated below; slot is the listener method that receives the room
  // id and the result.
  if (m_status.load() != CHAT_CONN_IN_ROOM) return;
  RoomReader in(packet);
  const WORD result = in.Word();
  if (!in.ok()) return;
  // A result of 1 goes to the slot alone. With 5, OnRoomMessage(5, 0, 0, 0) runs first and the
  // slot still gets the 5. An empty body reads as 0 and takes the second path.
  if (result != 1) OnRoomMessage(result, 0, 0, 0);
  for (IChatConnectionListen* listener : Listeners()) (listener->*slot)(m_roomId, result);
}

// Works only when ChatConnection and IChatConnectionListen use the same method name, and the
// listener's takes (DWORD, WORD); otherwise the expansion does not compile.
#define ROOM_RESULT_REPLY(name) \
  void ChatConnection::name(UdpInPacket& packet) { OnResultReply(packet, &IChatConnectionListen::name); }

// Each line is a complete method definition, so no semicolon follows. A reply that needs more than
// the plain result has to be written out by hand instead.
ROOM_RESULT_REPLY(OnRcvConfKickOutReply)
ROOM_RESULT_REPLY(OnRcvAddManagerReply)
ROOM_RESULT_REPLY(OnRcvDelManagerReply)
ROOM_RESULT_REPLY(OnRcvConfOpenReply)
ROOM_RESULT_REPLY(OnRcvConfCloseReply)
ROOM_RESULT_REPLY(OnRcvConfFrozenReply)
ROOM_RESULT_REPLY(OnRcvConfUnFrozenReply)
ROOM_RESULT_REPLY(OnRcvModifyMsgSetupReply)
ROOM_RESULT_REPLY(OnRcvUpdateRoomInfoReply)
ROOM_RESULT_REPLY(OnRcvStopMusicReply)
ROOM_RESULT_REPLY(OnRcvModifyAdvReply)
ROOM_RESULT_REPLY(OnRcvAddBlackListReply)
ROOM_RESULT_REPLY(OnRcvFreeBlackListReply)
ROOM_RESULT_REPLY(OnRcvModifyInfoReply)
ROOM_RESULT_REPLY(OnRcvConfModifyPassReply)
ROOM_RESULT_REPLY(OnRcvModifyPassReply)
ROOM_RESULT_REPLY(OnRcvRoomOpenReply)
ROOM_RESULT_REPLY(OnRcvRoomCloseReply)
ROOM_RESULT_REPLY(OnRcvConfTakeBackMicReply)
ROOM_RESULT_REPLY(OnRcvConfSendMicReply)
ROOM_RESULT_REPLY(OnRcvConfGiveUpMicReply)
ROOM_RESULT_REPLY(OnRcvConfReqMicReply)
ROOM_RESULT_REPLY(OnRcvConfInviteReply)
ROOM_RESULT_REPLY(OnRcvConfResInviteReply)
ROOM_RESULT_REPLY(OnRcvConfExitReply)
ROOM_RESULT_REPLY(OnRcvConfJoinReply)

#undef ROOM_RESULT_REPLY

// ---- Media server hooks: rooms without media have none ----------------------------------

void ChatConnection::ChangeServer(const char* /*address*/, WORD /*port*/) {}
std::string ChatConnection::GetCurAVSer() { return std::string(); }
void ChatConnection::AVServerConnected(const char* /*address*/) {}

// ---- Records ------------------------------------------------------------------------------

void ChatConnection::ClearRoomState() {
  // Brings the per-room records back to their initial state. The room id, the own user id and the
  // connection status are not touched here.
  m_ownUser = ChatOwnUserInfo();
  m_roomInfo = ChatRoomInfo();
  m_members.clear();
  // Both part counters go together with m_members. A total left over from another room would make
  // OnRcvRoomVisitor report too early or wait for parts that never come.
  m_visitorPartsExpected = 0;
  m_visitorPartsReceived = 0;
  // This list and the microphone, black and manager lists only grow in their parsers, so without
  // clearing them entries of one room would show up in the next.
  m_multiPlaces.clear();
  m_micList.clear();
  m_blackList.clear();
  m_waitList.clear();
  m_managers.clear();
  // Deferred commands are destroyed without being run. Those ExeWaitCmd is already working through
  // are in its local vector and are not affected.
  m_waitCmds.clear();
}
