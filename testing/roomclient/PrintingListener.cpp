/*
 * Turns room callbacks into lines of text: each callback here builds one line from its own name
 * and its arguments as name=value fields, and hands it to the sink given at construction. Text
 * comes in as GBK and leaves as UTF-8 with line feeds escaped, so one callback stays one line. All
 * of it runs on the calling thread without a lock, so a sink reached from several threads has to
 * do its own locking. The chat video and audio callbacks also pass their bytes to mediaTap when it
 * is set, and GetServerHost answers with a stored value.
 */
#include "testing/roomclient/PrintingListener.h"

#include <string>
#include <utility>

#include "platform/core/GbkText.h"

namespace roomclient {

// Converts GBK text to UTF-8 that fits on one line. A null pointer gives an empty string, so
// callers need not check. Only the line feed is rewritten, as a backslash and an n; other
// characters, backslashes included, pass unchanged.
std::string Printable(const char* gbk) {
  std::string utf8;
  // The QString conversion runs only when the first one reports failure, and its result replaces
  // whatever that one left in utf8. Text that cannot be converted the first way is therefore still
  // printed.
  if (gbk && !plat::GbkToUtf8(gbk, utf8)) utf8 = plat::GbkToQString(gbk).toStdString();
  std::string out;
  out.reserve(utf8.size());
  // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above, so a byte equal to the line feed is a real line feed.
  for (char c : utf8) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// One output line under construction.
class Line {
 public:
  // The line starts with the callback's name; the fields follow in the order of the calls, each
  // with a space in front.
  explicit Line(const char* slot) : m_text(slot) {}
  // The wide parameter takes BYTE, WORD, DWORD and ULONGLONG alike without loss, and makes a BYTE
  // print as a number: 65 gives 65, not the letter A.
  Line& N(const char* name, unsigned long long value) { return Add(name, std::to_string(value)); }
  // For GBK text only. A null pointer still prints its field, with nothing after the equals sign.
  Line& T(const char* name, const char* gbk) { return Add(name, Printable(gbk)); }
  // Appends the value as it is, without quotes or escapes, so text must have gone through
  // Printable before it gets here. Returning the line itself lets calls be chained: N("roomId",
  // 7).N("value", 2) adds " roomId=7 value=2".
  Line& Add(const char* name, const std::string& value) {
    m_text += ' ';
    m_text += name;
    m_text += '=';
    m_text += value;
    return *this;
  }
  // The reference lives no longer than the line. For a temporary Line that is the end of the full
  // expression, which covers the call to the sink; a sink that keeps the text has to copy it.
  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

// Joins the uins with commas and no spaces, so the list stays one field: 100 and 200 give
// "100,200". The separator goes in front of all but the first, and an empty list gives an empty
// string.
std::string Uins(const UinList& list) {
  std::string out;
  for (DWORD uin : list) {
    if (!out.empty()) out += ',';
    out += std::to_string(uin);
  }
  return out;
}

}  // namespace

// The sink must hold a callable, since it is called without a check and an empty std::function
// throws when called.
PrintingListener::PrintingListener(std::function<void(const std::string&)> sink) : m_sink(std::move(sink)) {}

// Takes a chain on a temporary Line as well as a named Line, hence the parentheses around the
// argument. It uses m_sink, so it works only inside the class's methods, and it is undefined again
// at the end.
#define EMIT(line) m_sink((line).str())

void PrintingListener::OnConnectionStatus(CHAT_CONN_STATUS status) {
  // The slot name is a literal written by hand, here and below: renaming a method does not change
  // the output, and anything that reads the lines depends on these spellings. The status prints as
  // its number.
  EMIT(Line("OnConnectionStatus").N("status", static_cast<unsigned>(status)));
}
void PrintingListener::OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) {
  EMIT(Line("OnRoomMessage").N("roomId", roomId).N("code", code).N("value1", value1).N("value2", value2).N("value3", value3));
}
// The payload itself stays out of the line; the data field shows its length, so 1200 bytes print
// as data=1200 length=1200. The line is emitted before the tap runs, so it comes ahead of whatever
// the tap prints.
void PrintingListener::OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) {
  EMIT(Line("OnRcvChatVideo").N("roomId", roomId).N("userId", userId).N("data", length).N("length", length));
  // The last argument tells the tap which kind it gets: true for video, false for audio. The room
  // id is not passed on, so a tap sees only the user.
  if (mediaTap) mediaTap(userId, data, length, true);
}
void PrintingListener::OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) {
  EMIT(Line("OnRcvChatAudio").N("roomId", roomId).N("userId", userId).N("data", length).N("length", length));
  if (mediaTap) mediaTap(userId, data, length, false);
}
// The data pointer is left unnamed because only the length is used: unlike chat video and audio,
// this media does not reach mediaTap.
void PrintingListener::OnRcvMediaData(BYTE mediaKind, DWORD roomId, DWORD userId, const char*, UINT length) {
  EMIT(Line("OnRcvMediaData").N("mediaKind", mediaKind).N("roomId", roomId).N("userId", userId).N("data", length).N("length", length));
}
void PrintingListener::OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time,
                                     const char* message, DWORD srcRoom, const char* nick) {
  // The fields follow the order of the parameters. Both texts go through T, so a line feed typed
  // into a message cannot split the line.
  EMIT(Line("OnRcvChatText").N("roomId", roomId).N("type", type).N("srcUser", srcUser).N("dstUser", dstUser)
           .N("isPublic", isPublic).N("time", time).T("message", message).N("srcRoom", srcRoom).T("nick", nick));
}
void PrintingListener::OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour,
                                      BYTE actionType, BYTE bold, BYTE italic, DWORD fontSize, const char* message) {
  // The message comes last, so everything after "message=" belongs to it, spaces included.
  EMIT(Line("OnRcvGlobleMsg").N("roomId", roomId).N("userId", userId).T("nick", nick).N("room", room)
           .N("colour", colour).N("actionType", actionType).N("bold", bold).N("italic", italic)
           .N("fontSize", fontSize).T("message", message));
}
void PrintingListener::OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) {
  Line line("OnRcvRoomInfo");
  line.N("roomId", roomId);
  // A null room still gives a line, with the room id alone.
  if (room) {
    std::string servers;
    for (const MediaServerItem& s : room->mediaServers) {
      if (!servers.empty()) servers += ',';
      // Each server prints as address:port, the address as its plain integer value and not in
      // dotted form.
      servers += std::to_string(s.address) + ":" + std::to_string(s.port);
    }
    // The texts go through T because they are GBK; the server list holds only digits, colons and
    // commas, so it is added as it is.
    line.T("name", room->name.c_str()).T("description", room->description.c_str())
        .T("advertisement", room->advertisement.c_str()).N("isPublic", room->isPublic)
        .N("authorisation", room->authorisation).N("confStatus", room->confStatus)
        .N("maxConfUsers", room->maxConfUsers).N("maxMics", room->maxMics).N("maxManagers", room->maxManagers)
        .N("roomSize", room->roomSize).Add("mediaServers", servers);
  }
  EMIT(line);
}
void PrintingListener::OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) {
  EMIT(Line("OnRcvLogonNotice").N("roomId", roomId).N("sender", sender).N("time", time).T("text", text));
}
void PrintingListener::OnRcvRoomVisitor(DWORD roomId, const MemberList& members) {
  std::string list;
  for (const MemberUnit& m : members) {
    if (!list.empty()) list += ',';
    // Printable has already made the nick UTF-8, so the list goes in with Add below; T would
    // convert it from GBK a second time. Commas and colons inside a nick are not escaped, which is
    // why the separate count is the sure way to tell how many members there are.
    list += std::to_string(m.userId) + ":" + Printable(m.nick.c_str());
  }
  EMIT(Line("OnRcvRoomVisitor").N("roomId", roomId).N("count", members.size()).Add("members", list));
}
void PrintingListener::OnRcvManagerList(DWORD roomId, ManagerList managers) {
  std::string list;
  for (const ManagerUnit& m : managers) {
    if (!list.empty()) list += ',';
    // Entries are userId:rank; to_string prints the rank as a number even if its type is a single
    // byte.
    list += std::to_string(m.userId) + ":" + std::to_string(m.rank);
  }
  EMIT(Line("OnRcvManagerList").N("roomId", roomId).Add("managers", list));
}
void PrintingListener::OnRcvRoomOpen(DWORD roomId, DWORD value) {
  EMIT(Line("OnRcvRoomOpen").N("roomId", roomId).N("value", value));
}
void PrintingListener::OnRcvRoomClose(DWORD roomId, DWORD value) {
  EMIT(Line("OnRcvRoomClose").N("roomId", roomId).N("value", value));
}
void PrintingListener::OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face, WORD rank,
                                       BYTE memberKind, ULONGLONG money, BYTE level, ULONGLONG received,
                                       WORD customFace, BYTE richerOrder) {
  // money and received are 64 bits wide, which N takes without cutting them.
  EMIT(Line("OnRcvUserOnline").N("roomId", roomId).N("userId", userId).N("status", status).T("nick", nick)
           .N("face", face).N("rank", rank).N("memberKind", memberKind).N("money", money).N("level", level)
           .N("received", received).N("customFace", customFace).N("richerOrder", richerOrder));
}
void PrintingListener::OnRcvMultiOnline(DWORD roomId, const MultiPlaceList& places) {
  std::string list;
  for (const MultiPlaceUnit& p : places) {
    if (!list.empty()) list += ',';
    // The same userId:nick entries as in the visitor list, but without a count field.
    list += std::to_string(p.userId) + ":" + Printable(p.nick.c_str());
  }
  EMIT(Line("OnRcvMultiOnline").N("roomId", roomId).Add("places", list));
}
void PrintingListener::OnRcvConfKickOut(DWORD roomId, DWORD userId, DWORD operatorId) {
  EMIT(Line("OnRcvConfKickOut").N("roomId", roomId).N("userId", userId).N("operatorId", operatorId));
}
void PrintingListener::OnRcvKickOut(DWORD roomId, DWORD targetId, DWORD operatorId, BYTE action, DWORD value1,
                                    WORD value2) {
  EMIT(Line("OnRcvKickOut").N("roomId", roomId).N("targetId", targetId).N("operatorId", operatorId)
           .N("action", action).N("value1", value1).N("value2", value2));
}
void PrintingListener::OnRcvConfStatus(DWORD roomId, DWORD userId, BYTE status) {
  EMIT(Line("OnRcvConfStatus").N("roomId", roomId).N("userId", userId).N("status", status));
}
void PrintingListener::OnRcvConfMicList(DWORD roomId, const UinList& mics) {
  // An empty list still prints "mics=", so a list that became empty can be told from a callback
  // that never came.
  EMIT(Line("OnRcvConfMicList").N("roomId", roomId).Add("mics", Uins(mics)));
}
void PrintingListener::OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) {
  EMIT(Line("OnRcvConfExit").N("roomId", roomId).N("userId", userId).N("operatorId", operatorId));
}
void PrintingListener::OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD operatorId) {
  EMIT(Line("OnRcvConfJoin").N("roomId", roomId).N("userId", userId).N("micIndex", micIndex)
           .N("maxMicTime", maxMicTime).N("operatorId", operatorId));
}
void PrintingListener::OnRcvConfInvite(DWORD roomId, DWORD userId, const char* text) {
  EMIT(Line("OnRcvConfInvite").N("roomId", roomId).N("userId", userId).T("text", text));
}
void PrintingListener::OnChangeMaxMember(DWORD roomId, WORD value1, WORD value2, WORD value3) {
  EMIT(Line("OnChangeMaxMember").N("roomId", roomId).N("value1", value1).N("value2", value2).N("value3", value3));
}
void PrintingListener::OnRcvPlayMusic(DWORD roomId, DWORD value, const MusicList& music) {
  std::string list;
  for (const auto& pair : music) {
    if (!list.empty()) list += ',';
    // Both halves of a pair are GBK text, so each is converted on its own before the colon joins
    // them.
    list += Printable(pair.first.c_str()) + ":" + Printable(pair.second.c_str());
  }
  EMIT(Line("OnRcvPlayMusic").N("roomId", roomId).N("value", value).Add("music", list));
}
void PrintingListener::OnRcvStopMusic(DWORD roomId, DWORD value) {
  EMIT(Line("OnRcvStopMusic").N("roomId", roomId).N("value", value));
}
void PrintingListener::OnRcvBlackList(DWORD roomId, const UinList& blackList) {
  EMIT(Line("OnRcvBlackList").N("roomId", roomId).Add("blackList", Uins(blackList)));
}
void PrintingListener::OnRcvCfWaitList(DWORD roomId, const UinList& waitList) {
  EMIT(Line("OnRcvCfWaitList").N("roomId", roomId).Add("waitList", Uins(waitList)));
}
void PrintingListener::OnRcvSync(DWORD roomId, BYTE value) {
  EMIT(Line("OnRcvSync").N("roomId", roomId).N("value", value));
}
void PrintingListener::OnRcvWBUrl(DWORD roomId, const char* url, DWORD value1, DWORD value2) {
  // The address is handled as GBK text like any other, so a null one prints as an empty field.
  EMIT(Line("OnRcvWBUrl").N("roomId", roomId).T("url", url).N("value1", value1).N("value2", value2));
}
void PrintingListener::OnRcvWBDef(DWORD roomId, DWORD value) {
  EMIT(Line("OnRcvWBDef").N("roomId", roomId).N("value", value));
}
void PrintingListener::OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount,
                                    ULONGLONG moneyLeft, ULONGLONG receivedLeft) {
  EMIT(Line("OnRcvUseGift").N("roomId", roomId).N("srcUser", srcUser).N("dstUser", dstUser).N("gift", gift)
           .N("amount", amount).N("moneyLeft", moneyLeft).N("receivedLeft", receivedLeft));
}
void PrintingListener::OnRcvNtyMsg(DWORD roomId, const char* text) {
  EMIT(Line("OnRcvNtyMsg").N("roomId", roomId).T("text", text));
}
void PrintingListener::OnRcvSysMsg(DWORD roomId, const char* text) {
  EMIT(Line("OnRcvSysMsg").N("roomId", roomId).T("text", text));
}
// Either pointer may be null on its own: the line then leaves out that part's fields but is still
// emitted, with the room id at least.
void PrintingListener::OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) {
  Line line("OnRcvLogonRoomReply");
  line.N("roomId", roomId);
  if (self) line.T("ownName", self->name.c_str()).N("money", self->money).N("received", self->received);
  // Here mediaServers is the number of servers, while OnRcvRoomInfo prints the list itself under
  // the same field name. A reader of the lines has to look at the slot name first.
  if (room) line.T("roomName", room->name.c_str()).N("mediaServers", room->mediaServers.size());
  EMIT(line);
}
void PrintingListener::OnRoomNotify(DWORD roomId, const char* text) {
  EMIT(Line("OnRoomNotify").N("roomId", roomId).T("text", text));
}
void PrintingListener::OnAVServerConnected(DWORD roomId, const char* address) {
  EMIT(Line("OnAVServerConnected").N("roomId", roomId).T("address", address));
}
// The one callback here that returns something. The line records that the host was asked for, not
// the value, and serverHost is returned as it stands, so it has to be set before the caller asks.
DWORD PrintingListener::GetServerHost() {
  EMIT(Line("GetServerHost"));
  return serverHost;
}
void PrintingListener::OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) {
  EMIT(Line("OnRcvPrize").N("roomId", roomId).N("srcUser", srcUser).N("dstUser", dstUser).N("prize", prize)
           .N("prizeCount", prizeCount));
}
void PrintingListener::OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser,
                                          const char* srcName, DWORD dstUser, const char* dstName, DWORD gift,
                                          DWORD prize, DWORD amount) {
  // Room and user names stand between numeric fields and may contain spaces, so splitting this
  // line at spaces is not reliable; look for the field names instead.
  EMIT(Line("OnRecvGreatGiftMsg").N("roomId", roomId).N("giftRoomId", giftRoomId).T("roomName", roomName)
           .N("srcUser", srcUser).T("srcName", srcName).N("dstUser", dstUser).T("dstName", dstName).N("gift", gift)
           .N("prize", prize).N("amount", amount));
}
void PrintingListener::OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) {
  EMIT(Line("OnRcvAutoMicStatusChange").N("roomId", roomId).N("automatic", automatic ? 1 : 0).N("userId", userId));
}
// This and the callbacks down to OnRcvRemoveCfWait carry the same two ids, so the slot name alone
// tells their lines apart.
void PrintingListener::OnRcvUserOffline(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvUserOffline").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvAddManager(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvAddManager").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvDelManager(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvDelManager").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvConfLoseMic(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvConfLoseMic").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvConfGetMic(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvConfGetMic").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvAddBlackList(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvAddBlackList").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvFreeBlackList(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvFreeBlackList").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvAddCfWait(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvAddCfWait").N("roomId", roomId).N("userId", userId));
}
void PrintingListener::OnRcvRemoveCfWait(DWORD roomId, DWORD userId) {
  EMIT(Line("OnRcvRemoveCfWait").N("roomId", roomId).N("userId", userId));
}
// The replies from here to OnAutoMicStateChangeReply print the result as the number received. No
// value is singled out as success or failure; that is left to whoever reads the line.
void PrintingListener::OnRcvConfKickOutReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfKickOutReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvAddManagerReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvAddManagerReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvDelManagerReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvDelManagerReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfOpenReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfOpenReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfCloseReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfCloseReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfFrozenReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfFrozenReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfUnFrozenReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfUnFrozenReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvModifyMsgSetupReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvModifyMsgSetupReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvUpdateRoomInfoReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvUpdateRoomInfoReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvStopMusicReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvStopMusicReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvModifyAdvReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvModifyAdvReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvAddBlackListReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvAddBlackListReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvFreeBlackListReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvFreeBlackListReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvModifyInfoReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvModifyInfoReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfModifyPassReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfModifyPassReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvModifyPassReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvModifyPassReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvRoomOpenReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvRoomOpenReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvRoomCloseReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvRoomCloseReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfTakeBackMicReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfTakeBackMicReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfSendMicReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfSendMicReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfGiveUpMicReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfGiveUpMicReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfReqMicReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfReqMicReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfInviteReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfInviteReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfResInviteReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfResInviteReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfExitReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfExitReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnRcvConfJoinReply(DWORD roomId, WORD result) {
  EMIT(Line("OnRcvConfJoinReply").N("roomId", roomId).N("result", result));
}
void PrintingListener::OnAutoMicStateChangeReply(DWORD roomId, WORD result) {
  EMIT(Line("OnAutoMicStateChangeReply").N("roomId", roomId).N("result", result));
}
// The notifications from here on carry no data but the room id.
void PrintingListener::NotifyRoomList(DWORD roomId) { EMIT(Line("NotifyRoomList").N("roomId", roomId)); }
void PrintingListener::NotifyRoomVisitorList(DWORD roomId) { EMIT(Line("NotifyRoomVisitorList").N("roomId", roomId)); }
void PrintingListener::NotifyRoomInfo(DWORD roomId) { EMIT(Line("NotifyRoomInfo").N("roomId", roomId)); }
void PrintingListener::NotifyRoomBlackList(DWORD roomId) { EMIT(Line("NotifyRoomBlackList").N("roomId", roomId)); }
void PrintingListener::NotifyBigRoomMic(DWORD roomId) { EMIT(Line("NotifyBigRoomMic").N("roomId", roomId)); }
void PrintingListener::NotifyTenRoomManager(DWORD roomId) { EMIT(Line("NotifyTenRoomManager").N("roomId", roomId)); }
void PrintingListener::NotifyAddTenRoomUser(DWORD roomId) { EMIT(Line("NotifyAddTenRoomUser").N("roomId", roomId)); }
void PrintingListener::NotifyTenRoomMic(DWORD roomId) { EMIT(Line("NotifyTenRoomMic").N("roomId", roomId)); }
void PrintingListener::NotifyLoginTenRoomSuccess(DWORD roomId) { EMIT(Line("NotifyLoginTenRoomSuccess").N("roomId", roomId)); }
void PrintingListener::NotifyUpdateTenRoomMedia(DWORD roomId) { EMIT(Line("NotifyUpdateTenRoomMedia").N("roomId", roomId)); }
void PrintingListener::NotifyTenRoomBlackList(DWORD roomId) { EMIT(Line("NotifyTenRoomBlackList").N("roomId", roomId)); }

#undef EMIT

}  // namespace roomclient
