/*
 * Builds the XML documents that report chat-room events, one function per event. A writer creates
 * the top element, directly or through the small RoomOnly family of helpers, and then adds
 * children in the order of its calls, which is the order they have in the text. Each typed Add
 * method turns its value into decimal text and ends in Append, the one place that touches the
 * element tree after construction. GetDoc puts the declaration in front, and SendHostRoomMessage
 * passes the finished object to the window by pointer. The tags are the string literals given here
 * and are not derived from the function names.
 */
#include "client/mainwnd/HostRoomMessage.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>

#include "libs/chatroom/RoomRecords.h"
#include "platform/ui/Wnd.h"

namespace {

// Written as is: the plug-in's reader and the room documents of old expect
// this declaration byte for byte, and the XML kit would print it its own way.
constexpr const char* kDeclaration = "<?xml version=\"1.0\"?>";

}  // namespace

// The top element is made here so that Append can rely on finding one.
HostRoomMessage::HostRoomMessage(const char* name) { m_xml.AddElem(name); }

// The cast keeps the 32 bits and changes how they read: 3000000000 is written as -1294967296 and
// 0xFFFFFFFF as -1. A reader has to convert back to unsigned to recover a large id.
void HostRoomMessage::AddInt(const char* child, DWORD value) {
  Append(child, std::to_string(static_cast<int32_t>(value)));
}

void HostRoomMessage::AddByte(const char* child, BYTE value) {
  Append(child, std::to_string(static_cast<unsigned>(value)));
}

void HostRoomMessage::AddWord(const char* child, WORD value) {
  Append(child, std::to_string(static_cast<unsigned>(value)));
}

// Stays unsigned over the full 64 bits, so a large amount does not turn negative the way a large
// value does in AddInt.
void HostRoomMessage::AddAmount(const char* child, ULONGLONG value) {
  Append(child, std::to_string(static_cast<unsigned long long>(value)));
}

void HostRoomMessage::AddText(const char* child, const std::string& value) { Append(child, value); }

void HostRoomMessage::Append(const char* child, const std::string& text) {
  // From the top element each time: a copied document starts at no position,
  // and a child added without a child position goes to the end.
  m_xml.ResetPos();
  // ResetPos leaves the position before the top element; this steps onto it, so that AddChildElem
  // has a parent to add to.
  m_xml.FindElem();
  // Passed as a C string, so a text with an embedded zero byte ends there.
  m_xml.AddChildElem(child, text.c_str());
}

std::string HostRoomMessage::GetDoc() const { return std::string(kDeclaration) + "\r\n" + m_xml.GetDoc(); }

std::string HostRoomMessage::GetName() const {
  // Finding the element moves the document's position, which a const method may not do to m_xml,
  // so the search runs on a copy.
  CMarkup copy(m_xml);
  return copy.FindElem() ? copy.GetTagName() : std::string();
}

// SendMessage returns only after the window has handled the message, so a pointer to a caller's
// local document stays valid for the whole call. A posted message would arrive after such a local
// is gone.
void SendHostRoomMessage(HWND mainWnd, HostRoomMessage& doc) {
  ::SendMessage(mainWnd, WM_IM_ROOMXML, 0, reinterpret_cast<LPARAM>(&doc));
}

std::string AvServerLineName(const std::string& address, const std::vector<MediaServerItem>& servers) {
  in_addr parsed{};
  // Anything but a complete dotted IPv4 address ends here with an empty name. Past this line the
  // text is known to contain dots and a last part of at most three digits, which the search for
  // the last dot and the 128-byte name buffer below rely on.
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return {};
  // The parsed address is in network order while the server records are compared in host order;
  // without the conversion a little-endian machine would miss the match.
  const DWORD hostOrder = ntohl(parsed.s_addr);
  for (const MediaServerItem& server : servers) {
    if (server.address != hostOrder) continue;
    const std::string last = address.substr(address.rfind('.') + 1);
    char name[128];
    std::snprintf(name, sizeof name, server.flag != 0 ? "网通媒体%s服务器" : "电信媒体%s服务器", last.c_str());
    return name;
  }
  return {};
}

namespace RoomXml {
namespace {

// Which fields of the member block an element carries.
enum MemberField : unsigned {
  kUin = 1u << 0,
  kStatus = 1u << 1,
  kName = 1u << 2,
  kFace = 1u << 3,
  kRank = 1u << 4,
  kFlag = 1u << 5,
  kMode = 1u << 6,
  kMoney = 1u << 7,
  kLevel = 1u << 8,
  kReceived = 1u << 9,
  kMicInfo = 1u << 10,
  kIsVip = 1u << 11,
  kCustomFace = 1u << 12,
  kRicherOrder = 1u << 13,
  // Bits 0 to 13 all set, 16383. A new field needs the next free bit and a higher shift here, or
  // the writers that start from this mask will leave it out.
  kAllMemberFields = (1u << 14) - 1,
};

// The block's fields always keep this relative order.
void AddMember(HostRoomMessage& doc, const RoomXmlMember& m, unsigned fields) {
  // The mask selects fields but has no say in their order, which is that of these statements:
  // kRank | kUin still writes UIN before RANK. A field that is not selected gets no child at all,
  // while a selected one is written even when it is 0 or empty.
  if (fields & kUin) doc.AddInt("UIN", m.uin);
  if (fields & kStatus) doc.AddInt("STATUS", m.status);
  if (fields & kName) doc.AddText("NAME", m.name);
  if (fields & kFace) doc.AddByte("FACE", m.face);
  if (fields & kRank) doc.AddWord("RANK", m.rank);
  if (fields & kFlag) doc.AddByte("FLAG", m.flag);
  if (fields & kMode) doc.AddByte("MODE", m.mode);
  if (fields & kMoney) doc.AddAmount("MONEY", m.money);
  if (fields & kLevel) doc.AddByte("LEVEL", m.level);
  if (fields & kReceived) doc.AddAmount("RECEIVED", m.received);
  if (fields & kMicInfo) doc.AddWord("MICINFO", m.micInfo);
  if (fields & kIsVip) doc.AddByte("ISVIP", m.isVip);
  if (fields & kCustomFace) doc.AddWord("CUSTOMFACE", m.customFace);
  if (fields & kRicherOrder) doc.AddByte("RICHERORDER", m.richerOrder);
}

// The common start of most documents: the room id as first child, under the tag `RoomID` in mixed
// case. Writers whose id child has another tag, such as FID in MyInfo, RMID in UpdateMoney or
// ROOMID in AvServerConnect, construct their document directly instead.
HostRoomMessage RoomOnly(const char* name, DWORD roomId) {
  HostRoomMessage doc(name);
  doc.AddInt("RoomID", roomId);
  return doc;
}

// Extends RoomOnly, so UIN is always the second child; writers with more to say add theirs after
// it.
HostRoomMessage RoomAndUin(const char* name, DWORD roomId, DWORD uin) {
  HostRoomMessage doc = RoomOnly(name, roomId);
  doc.AddInt("UIN", uin);
  return doc;
}

HostRoomMessage RoomAndMember(const char* name, DWORD roomId, const RoomXmlMember& member, unsigned fields) {
  HostRoomMessage doc = RoomOnly(name, roomId);
  AddMember(doc, member, fields);
  return doc;
}

// For documents that carry one text besides the room id; the tag of that text differs from event
// to event and is passed as `child`.
HostRoomMessage RoomAndText(const char* name, DWORD roomId, const char* child, const std::string& text) {
  HostRoomMessage doc = RoomOnly(name, roomId);
  doc.AddText(child, text);
  return doc;
}

}  // namespace

HostRoomMessage OpenRoom(DWORD roomId, WORD roomType) {
  HostRoomMessage doc = RoomOnly("OPENROOM", roomId);
  doc.AddWord("ROOMTYPE", roomType);
  return doc;
}

HostRoomMessage ReconnectRoom(DWORD roomId, WORD roomType) {
  HostRoomMessage doc = RoomOnly("RCONNECTROOM", roomId);
  doc.AddWord("ROOMTYPE", roomType);
  return doc;
}

HostRoomMessage LoginSuccess(DWORD roomId) { return RoomOnly("LOGINSUCCESS", roomId); }
HostRoomMessage LoginTenRoomSuccess(DWORD roomId) { return RoomOnly("LOGINTENROOMSUCESS", roomId); }

// RESULT is a 32-bit value here and in RoomMsg, so 0xFFFFFFFF reads -1. In JoinMeet, ExitMeet and
// ModifyInfo it is a WORD and 65535 stays 65535.
HostRoomMessage LogonRoomMsg(DWORD roomId, DWORD result) {
  HostRoomMessage doc = RoomOnly("LOGONROOMMSG", roomId);
  doc.AddInt("RESULT", result);
  return doc;
}

HostRoomMessage RoomMsg(DWORD roomId, DWORD result) {
  HostRoomMessage doc = RoomOnly("ROOMMSG", roomId);
  doc.AddInt("RESULT", result);
  return doc;
}

HostRoomMessage CloseRoom(DWORD roomId) { return RoomOnly("CLOSEROOM", roomId); }

HostRoomMessage MyInfo(DWORD roomId, BYTE accountState) {
  HostRoomMessage doc("MYINFO");
  doc.AddInt("FID", roomId);
  doc.AddByte("ACCOUNTSTATE", accountState);
  return doc;
}

// Carries two room ids: `RoomID` first, from the argument, and PFID near the end, from the info
// record. They are passed separately and nothing here requires them to be equal.
HostRoomMessage RoomInfo(DWORD roomId, const RoomXmlInfo& info) {
  HostRoomMessage doc = RoomOnly("ROOMINFO", roomId);
  doc.AddText("NAME", info.name);
  doc.AddText("DESCRIPT", info.description);
  doc.AddByte("CONFSTATUS", info.confStatus);
  doc.AddByte("PUBLIC", info.isPublic);
  doc.AddByte("AGE", info.age);
  doc.AddByte("INCOME", info.income);
  doc.AddByte("AUTH", info.auth);
  doc.AddWord("ROOMSIZE", info.roomSize);
  doc.AddWord("MAXCONFUSER", info.maxConfUsers);
  doc.AddWord("MAXMIC", info.maxMics);
  doc.AddWord("MAXMANAGER", info.maxManagers);
  doc.AddText("ADV", info.advertisement);
  doc.AddInt("PFID", info.reportedRoomId);
  doc.AddByte("AUTOMIC", info.autoMic);
  return doc;
}

HostRoomMessage ChangeRoomSize(DWORD roomId, WORD roomType, WORD roomSize) {
  HostRoomMessage doc = RoomOnly("CHANGEROOMSIZE", roomId);
  doc.AddWord("ROOMTYPE", roomType);
  doc.AddWord("ROOMSIZE", roomSize);
  return doc;
}

// `lineName` may be the empty result of AvServerLineName; the NAME child is written all the same.
HostRoomMessage AvServerConnect(DWORD roomId, const std::string& ip, const std::string& lineName) {
  HostRoomMessage doc("AVSERVERCONNECT");
  doc.AddInt("ROOMID", roomId);
  doc.AddText("IP", ip);
  doc.AddText("NAME", lineName);
  return doc;
}

HostRoomMessage TenRoomOpen(DWORD roomId, DWORD uin) { return RoomAndUin("TENROOMOPEN", roomId, uin); }
HostRoomMessage TenRoomClose(DWORD roomId, DWORD uin) { return RoomAndUin("TENROOMCLOSE", roomId, uin); }
HostRoomMessage InviteEnterConf(DWORD roomId) { return RoomOnly("INVITEENTERCONF", roomId); }
HostRoomMessage UpdateTenRoomMedia(DWORD roomId) { return RoomOnly("UPDATETENROOMMEDIA", roomId); }
HostRoomMessage StopTenRoomMedia(DWORD roomId) { return RoomOnly("STOPTETENROOMMEDIA", roomId); }

// Describes one member per document with all 14 fields, so a list of members takes one document
// for each. RoomVisitorList differs in its tag alone.
HostRoomMessage RoomList(DWORD roomId, const RoomXmlMember& member) {
  return RoomAndMember("ROOMLIST", roomId, member, kAllMemberFields);
}

HostRoomMessage RoomVisitorList(DWORD roomId, const RoomXmlMember& member) {
  return RoomAndMember("ROOMVISITORLIST", roomId, member, kAllMemberFields);
}

// All fields but MICINFO, which leaves 13 children after the room id.
HostRoomMessage VisitorEnterRoom(DWORD roomId, const RoomXmlMember& member) {
  return RoomAndMember("VISITORENTERROOM", roomId, member, kAllMemberFields & ~kMicInfo);
}

HostRoomMessage VisitorOutRoom(DWORD roomId, DWORD uin) { return RoomAndUin("VISITOROUTROOM", roomId, uin); }

// Leaves out MODE and MICINFO, so a reader learns nothing about the microphone from this document.
HostRoomMessage StatusChange(DWORD roomId, const RoomXmlMember& member) {
  return RoomAndMember("STATUSCHANGE", roomId, member, kAllMemberFields & ~(kMode | kMicInfo));
}

// Leaves out ISVIP as well as the two microphone fields, which makes 11 member children.
HostRoomMessage AddTenRoomUser(DWORD roomId, const RoomXmlMember& member) {
  return RoomAndMember("ADDTENROOMUSER", roomId, member, kAllMemberFields & ~(kMode | kMicInfo | kIsVip));
}

HostRoomMessage DeleteTenRoomUser(DWORD roomId, DWORD uin) { return RoomAndUin("DELETETENROOMUSER", roomId, uin); }

HostRoomMessage TenRoomManager(DWORD roomId, DWORD uin, WORD rank) {
  HostRoomMessage doc = RoomAndUin("TENROOMMANAGER", roomId, uin);
  doc.AddWord("RANK", rank);
  return doc;
}

HostRoomMessage TenRoomMic(DWORD roomId, DWORD uin) { return RoomAndUin("TENROOMMIC", roomId, uin); }
// Names a single user, unlike BigRoomMic, which puts its whole list into one document.
HostRoomMessage MicList(DWORD roomId, DWORD uin) { return RoomAndUin("MICLIST", roomId, uin); }

// The users follow as repeated UIN siblings with their number in front: {7, 9} gives SIZE 2, UIN
// 7, UIN 9. An empty list gives SIZE 0 and no UIN child. This relies on Append adding a new child
// each time instead of replacing one with the same tag.
HostRoomMessage BigRoomMic(DWORD roomId, const std::vector<DWORD>& uins) {
  HostRoomMessage doc = RoomOnly("BIGROOMMIC", roomId);
  doc.AddInt("SIZE", static_cast<DWORD>(uins.size()));
  for (DWORD uin : uins) doc.AddInt("UIN", uin);
  return doc;
}

// The four black-list writers from here on share one shape, room id and UIN, so the tag alone
// tells the reader which event is meant.
HostRoomMessage RoomBlackList(DWORD roomId, DWORD uin) { return RoomAndUin("ROOMBLACKLIST", roomId, uin); }
HostRoomMessage TenRoomBlackList(DWORD roomId, DWORD uin) { return RoomAndUin("TENROOMBLACKLIST", roomId, uin); }
HostRoomMessage RoomAddBlackList(DWORD roomId, DWORD uin) { return RoomAndUin("ROOMADDBLACKLIST", roomId, uin); }
HostRoomMessage RoomFreeBlackList(DWORD roomId, DWORD uin) { return RoomAndUin("ROOMREEBLACKLIST", roomId, uin); }

HostRoomMessage BigRoomManagerChange(DWORD roomId, DWORD uin, BYTE add) {
  HostRoomMessage doc = RoomAndUin("BIGROOMMANAGERCHANGE", roomId, uin);
  doc.AddByte("ADD", add);
  return doc;
}

HostRoomMessage TenRoomManagerChange(DWORD roomId, DWORD uin, BYTE add) {
  HostRoomMessage doc = RoomAndUin("TENROOMMANAGERCHANGE", roomId, uin);
  doc.AddByte("ADD", add);
  return doc;
}

HostRoomMessage ConfMicStatus(DWORD roomId, DWORD uin, BYTE status) {
  HostRoomMessage doc = RoomAndUin("CONFMICSTATUS", roomId, uin);
  doc.AddByte("STATUS", status);
  return doc;
}

// Two users appear here: `uin` goes into UIN and `opUin` into OPUIN. Both are DWORDs, so swapped
// arguments would compile without complaint.
HostRoomMessage BigRoomJoinConf(DWORD roomId, DWORD uin, BYTE micIndex, WORD maxMicTime, DWORD opUin) {
  HostRoomMessage doc = RoomAndUin("BIGROOMJOINCONF", roomId, uin);
  doc.AddByte("MICINDEX", micIndex);
  doc.AddWord("MAXMICTIME", maxMicTime);
  doc.AddInt("OPUIN", opUin);
  return doc;
}

HostRoomMessage BigRoomExitConf(DWORD roomId, DWORD uin, DWORD opUin) {
  HostRoomMessage doc = RoomAndUin("BIGROOMEXITCONF", roomId, uin);
  doc.AddInt("OPUUIN", opUin);
  return doc;
}

HostRoomMessage KickOutConf(DWORD roomId, DWORD uin, DWORD opUin) {
  HostRoomMessage doc = RoomAndUin("KICKOUTCONF", roomId, uin);
  doc.AddInt("OPUIN", opUin);
  return doc;
}

HostRoomMessage BigRoomMicStatus(DWORD roomId, DWORD uin, BYTE status) {
  HostRoomMessage doc = RoomAndUin("BIGROOMMICSTATUS", roomId, uin);
  doc.AddByte("STATUS", status);
  return doc;
}

HostRoomMessage JoinMeet(DWORD roomId, WORD result) {
  HostRoomMessage doc = RoomOnly("JOINMEET", roomId);
  doc.AddWord("RESULT", result);
  return doc;
}

HostRoomMessage ExitMeet(DWORD roomId, WORD result) {
  HostRoomMessage doc = RoomOnly("EXITMEET", roomId);
  doc.AddWord("RESULT", result);
  return doc;
}

// The room id goes out as RMID, as in the reply below, so RoomOnly does not fit.
HostRoomMessage AutoMicStateChange(DWORD roomId, BYTE autoMic, DWORD srcUin) {
  HostRoomMessage doc("AUTOMICSTATECHANGE");
  doc.AddInt("RMID", roomId);
  doc.AddByte("AUTOMIC", autoMic);
  doc.AddInt("SRCUIN", srcUin);
  return doc;
}

HostRoomMessage AutoMicStateChangeReply(DWORD roomId, WORD codeState) {
  HostRoomMessage doc("AUTOMICSTATECHANGEREPLY");
  doc.AddInt("RMID", roomId);
  doc.AddWord("CODESTATE", codeState);
  return doc;
}

HostRoomMessage ModifyInfo(DWORD roomId, WORD result, DWORD oper) {
  HostRoomMessage doc = RoomOnly("MODIFYINFO", roomId);
  doc.AddWord("RESULT", result);
  doc.AddInt("OPER", oper);
  return doc;
}

// The first child is the room given by the caller, while SRCROOMID comes from the text record.
// MSGTIME passes through AddInt, so a time above 2147483647 is written negative.
HostRoomMessage RcvTxt(DWORD roomId, const RoomXmlText& text) {
  HostRoomMessage doc = RoomOnly("RCVTXT", roomId);
  doc.AddByte("TYPE", text.type);
  doc.AddInt("SRC", text.src);
  doc.AddInt("DES", text.des);
  doc.AddByte("PUBLIC", text.isPublic);
  doc.AddInt("MSGTIME", text.time);
  doc.AddText("MSG", text.msg);
  doc.AddInt("SRCROOMID", text.srcRoomId);
  doc.AddText("SENDERNICKNAME", text.senderNickname);
  return doc;
}

// FID is the room passed by the caller and ROOMID the sender's, so the two must not be exchanged.
// COLOR is written signed: 0xFF000000 becomes -16777216.
HostRoomMessage RcvBroadcastTxt(DWORD roomId, const RoomXmlBroadcast& text) {
  HostRoomMessage doc("RCVBRODMSGTXT");
  doc.AddInt("FID", roomId);
  doc.AddInt("UIN", text.uin);
  doc.AddText("NICKNAME", text.nickname);
  doc.AddInt("ROOMID", text.roomId);
  doc.AddInt("COLOR", text.color);
  doc.AddByte("ACTIONTYPE", text.actionType);
  doc.AddByte("ISBOLD", text.isBold);
  doc.AddByte("ISITATIC", text.isItalic);
  doc.AddInt("FONTSIZE", text.fontSize);
  doc.AddText("MSG", text.msg);
  return doc;
}

HostRoomMessage RcvNotifyMsg(DWORD roomId, const std::string& text) {
  return RoomAndText("RCVNTYMSG", roomId, "NTYMSG", text);
}

HostRoomMessage RcvSysMsg(DWORD roomId, const std::string& text) {
  return RoomAndText("RCVSYSMSG", roomId, "SYSMSG", text);
}

HostRoomMessage RoomNotify(DWORD roomId, const std::string& text) {
  return RoomAndText("ROOMNOTIFY", roomId, "NOTIFY", text);
}

// The target comes before the source here, in the parameters and in the children, whereas RcvGift
// has the source first. Check the order at each call, since the types cannot tell the two apart.
HostRoomMessage KickOutNotify(DWORD roomId, DWORD dstUin, DWORD srcUin, BYTE action) {
  HostRoomMessage doc = RoomOnly("KICKOUTNOTI", roomId);
  doc.AddInt("DSTUIN", dstUin);
  doc.AddInt("SRCUIN", srcUin);
  doc.AddByte("ACTION", action);
  return doc;
}

// The gift's AMOUNT is a 32-bit signed number, but the two remaining balances are 64-bit and go
// through AddAmount, which keeps them from being cut.
HostRoomMessage RcvGift(DWORD roomId, DWORD srcUin, DWORD dstUin, DWORD giftId, DWORD amount, ULONGLONG moneyRemain,
                        ULONGLONG receivedRemain) {
  HostRoomMessage doc = RoomOnly("RCVGIFT", roomId);
  doc.AddInt("SRCUIN", srcUin);
  doc.AddInt("DSTUIN", dstUin);
  doc.AddInt("GIFTID", giftId);
  doc.AddInt("AMOUNT", amount);
  doc.AddAmount("MONEYREMAIN", moneyRemain);
  doc.AddAmount("RECEIVEDREMAIN", receivedRemain);
  return doc;
}

// Carries two rooms: the first child holds the caller's `localRoomId`, and FID holds the room from
// the gift record. In MyInfo and WinPrize, by contrast, FID is the caller's own room id.
HostRoomMessage GreatGiftMsg(DWORD localRoomId, const RoomXmlGreatGift& gift) {
  HostRoomMessage doc("GREATEGIFTMSG");
  doc.AddInt("LOLCALFID", localRoomId);
  doc.AddInt("FID", gift.giftRoomId);
  doc.AddText("ROOMNAME", gift.roomName);
  doc.AddInt("SRCUIN", gift.srcUin);
  doc.AddText("SRCNAME", gift.srcName);
  doc.AddInt("DESTUIN", gift.destUin);
  doc.AddText("DESTNAME", gift.destName);
  doc.AddInt("GIFTID", gift.giftId);
  doc.AddInt("PRIZE", gift.prize);
  doc.AddInt("AMOUT", gift.amount);
  return doc;
}

HostRoomMessage WinPrize(DWORD roomId, DWORD srcUin, DWORD destUin, DWORD prize, DWORD prizeCount) {
  HostRoomMessage doc("WINPRIZE");
  doc.AddInt("FID", roomId);
  doc.AddInt("SRCUIN", srcUin);
  doc.AddInt("DESTUIN", destUin);
  doc.AddInt("PRIZE", prize);
  doc.AddInt("PRIZECOUNT", prizeCount);
  return doc;
}

// Both amounts are written as they are passed, as totals or differences alike; nothing is added up
// here.
HostRoomMessage UpdateMoney(DWORD reportedRoomId, ULONGLONG money, ULONGLONG received) {
  HostRoomMessage doc("UPDATEMONEY");
  doc.AddInt("RMID", reportedRoomId);
  doc.AddAmount("MONEY", money);
  doc.AddAmount("RECEIVED", received);
  return doc;
}

HostRoomMessage GiftFloatTime(DWORD reportedRoomId, DWORD time) {
  HostRoomMessage doc("GIFTFLOATTIME");
  doc.AddInt("RMID", reportedRoomId);
  doc.AddInt("TIME", time);
  return doc;
}

HostRoomMessage RcvSync(DWORD roomId, BYTE type) {
  HostRoomMessage doc = RoomOnly("RCVSYNC", roomId);
  doc.AddByte("TYPE", type);
  return doc;
}

HostRoomMessage WbUrl(DWORD roomId, const std::string& url) { return RoomAndText("WBURL", roomId, "URL", url); }
HostRoomMessage WbDef(DWORD roomId) { return RoomOnly("WBDEF", roomId); }

// UPURL is written even when `upUrl` is empty, so the reader finds both children whatever the code
// says.
HostRoomMessage SendScreenResult(DWORD roomId, DWORD msgCode, const std::string& upUrl) {
  HostRoomMessage doc = RoomOnly("SENDSCREENRESULT", roomId);
  doc.AddInt("MSGCODE", msgCode);
  doc.AddText("UPURL", upUrl);
  return doc;
}

// The one document with a bare top element: no room id and no other child.
HostRoomMessage AboutPlugins() { return HostRoomMessage("ABOUTPLUGINS"); }

}  // namespace RoomXml
