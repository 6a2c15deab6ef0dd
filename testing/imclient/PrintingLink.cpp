/*
 * Turns the link's callbacks into lines of text, so that a run can be read or compared as plain
 * output. A callback collects its arguments field by field in a Line, which starts with the
 * callback's own name, and hands the finished string to print. Message callbacks share
 * printMessage, and callbacks that carry lists first join their entries into one comma-separated
 * value. Some callbacks also pass the event to the NuqLink base, before or after printing, and
 * three of them run an optional hook once their line is out. Messages arrive as raw pointers, and
 * who frees them depends on the callback.
 */
#include "testing/imclient/PrintingLink.h"

#include <QString>

#include "platform/core/GbkText.h"

namespace {

// One printed line, built field by field.
class Line {
 public:
  // The slot is the first word, and each field brings its own leading space. An empty slot
  // therefore gives a string that starts with a space, which Entry cuts off.
  explicit Line(const char* slot) : m_text(slot) {}
  // The wide parameter makes a BYTE print as a number: 65 gives "65", not "A". A negative value
  // would wrap to a huge one, so signed fields go through sig.
  Line& num(const char* name, unsigned long long value) {
    m_text += ' ';
    m_text += name;
    m_text += '=';
    m_text += std::to_string(value);
    return *this;
  }
  Line& sig(const char* name, long long value) {
    m_text += ' ';
    m_text += name;
    m_text += '=';
    m_text += std::to_string(value);
    return *this;
  }
  // Takes GBK bytes and escapes line breaks, so a multi-line value can't split the printed line.
  Line& text(const char* name, const std::string& gbk) {
    m_text += ' ';
    m_text += name;
    m_text += '=';
    m_text += PrintingLink::Text(gbk);
    return *this;
  }
  // Appends the value untouched, for strings already built from finished fields. Sending those
  // through text would double their backslashes and read their UTF-8 as GBK.
  Line& raw(const char* name, const std::string& value) {
    m_text += ' ';
    m_text += name;
    m_text += '=';
    m_text += value;
    return *this;
  }
  // The reference lives only as long as the Line. Passing it straight to print from a temporary is
  // fine, because the temporary lasts until the end of that full expression; storing the reference
  // would not be.
  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

// The fields of one list entry, "{a=1 b=2}".
std::string Entry(const Line& fields) { return "{" + fields.str().substr(1) + "}"; }

}  // namespace

PrintingLink::PrintingLink(const std::string& programDir, Sink sink) : NuqLink(programDir), m_sink(std::move(sink)) {}

PrintingLink::~PrintingLink() = default;

std::string PrintingLink::Text(const std::string& gbk) {
  // Conversion has to come before escaping. In GBK the second byte of a character can be 0x5C, the
  // code of a backslash, while in UTF-8 every byte of a multi-byte character is 0x80 or above, so
  // the byte loop below can't cut into one.
  const std::string utf8 = plat::GbkToQString(gbk).toStdString();
  std::string out;
  out.reserve(utf8.size());
  // Escaping the backslash itself keeps the output unambiguous: a real line break becomes \n,
  // while a typed backslash followed by n becomes \\n.
  for (char c : utf8) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// There is no user interface here: both calls return null and print nothing.
HICON PrintingLink::getFaceIcon(int, int) { return nullptr; }
HWND PrintingLink::showNotifyWindow(DWORD, const std::string&, DWORD) { return nullptr; }

// Only reads the message; freeing it stays with the caller. The font fields are added for
// MSG_TYPE_TEXT alone, so lines of other types end after the text.
void PrintingLink::printMessage(const char* slot, const NuqMsg* msg) {
  Line line(slot);
  line.num("type", msg->type).num("peer", msg->peer).num("time", msg->time).text("text", msg->text);
  if (msg->type == MSG_TYPE_TEXT)
    line.text("fontFace", msg->fontFace)
        .num("fontSize", msg->fontSize)
        .num("fontColor", msg->fontColor)
        .num("fontStyle", msg->fontStyle);
  print(line.str());
}

// This callback owns the message, so it is deleted here, after its fields have been printed.
void PrintingLink::onRecvMessage(NuqMsg* msg) {
  printMessage("onRecvMessage", msg);
  delete msg;
}

void PrintingLink::onNewUserReply(DWORD uin, WORD result, const std::string& text1, const std::string& text2) {
  print(Line("onNewUserReply").num("uin", uin).num("result", result).text("text1", text1).text("text2", text2).str());
}

void PrintingLink::onContactList(const std::vector<DWORD>& uins) {
  std::string list;
  // An empty list marks the first element, since each one adds at least one digit. Numbers 7 and 9
  // give "7,9"; no contacts give count=0 and an empty value.
  for (DWORD uin : uins) list += (list.empty() ? "" : ",") + std::to_string(uin);
  print(Line("onContactList").num("count", uins.size()).raw("uins", list).str());
  if (afterContactList) afterContactList(uins);
}

void PrintingLink::onLoginReply(LoginReplyInfo& reply) {
  print(Line("onLoginReply")
           .num("result", reply.result)
           .num("publicAddress", reply.publicAddress)
           .num("memberLevel", reply.memberLevel)
           .num("faceValue", reply.faceValue)
           .text("sessionKey", reply.sessionKey)
           .str());
  // The hook runs after the print, so anything it triggers shows up below this line. It gets the
  // same reply object, not a copy.
  if (afterLoginReply) afterLoginReply(reply);
}

void PrintingLink::onUserInfo(NuqContact* info) {
  // The base handles the contact first, and the fields are read afterwards, so the line shows them
  // as the base left them.
  NuqLink::onUserInfo(info);
  print(Line("onUserInfo")
           .num("uin", info->uin)
           .num("face", info->face)
           .text("nickname", info->nickname)
           .num("age", info->age)
           .num("gender", info->gender)
           .text("country", info->country)
           .text("province", info->province)
           .text("city", info->city)
           .text("email", info->email)
           .text("address", info->address)
           .text("zipCode", info->zipCode)
           .text("phone", info->phone)
           .text("realName", info->realName)
           .num("bloodType", info->bloodType)
           .text("school", info->school)
           .text("occupation", info->occupation)
           .text("homepage", info->homepage)
           .text("description", info->description)
           .num("onlineSeconds", info->onlineSeconds)
           .num("money", info->money)
           .num("moneyPresent", info->moneyPresent)
           .num("faceFlags", info->faceFlags)
           .str());
}

// The callback has no arguments; the values come from the link's own ownUser record as it stands
// at this moment.
void PrintingLink::onMyInfo() {
  print(Line("onMyInfo")
           .num("uin", ownUser.uin)
           .num("face", ownUser.face)
           .text("nickname", ownUser.nickname)
           .num("userByte", ownUser.userByte)
           .num("faceFlags", ownUser.faceFlags)
           .str());
}

// amountHigh and fromList are signed and use sig, so -1 prints as -1 and not as
// 18446744073709551615.
void PrintingLink::onUserOnline(DWORD uin, DWORD status, DWORD ip, WORD port, DWORD contactValue, BYTE flag1,
                                BYTE flag2, BYTE flag3, DWORD contactNumber, DWORD amount, int amountHigh,
                                int fromList, WORD faceValue) {
  print(Line("onUserOnline")
           .num("uin", uin)
           .num("status", status)
           .num("ip", ip)
           .num("port", port)
           .num("contactValue", contactValue)
           .num("flag1", flag1)
           .num("flag2", flag2)
           .num("flag3", flag3)
           .num("contactNumber", contactNumber)
           .num("amount", amount)
           .sig("amountHigh", amountHigh)
           .sig("fromList", fromList)
           .num("faceValue", faceValue)
           .str());
}

void PrintingLink::onUserOffline(DWORD uin) {
  NuqLink::onUserOffline(uin);
  print(Line("onUserOffline").num("uin", uin).str());
}

void PrintingLink::onStatusChanged(DWORD uin, DWORD status) {
  print(Line("onStatusChanged").num("uin", uin).num("status", status).str());
}

void PrintingLink::onSearchResult(const std::vector<SearchResultRecord>& results) {
  std::string list;
  for (const SearchResultRecord& r : results) {
    // The empty slot makes the line begin with the space of its first field, which Entry removes
    // before adding braces. Entry needs at least one field, because substr(1) throws on an empty
    // string.
    Line e("");
    e.num("uin", r.uin)
        .num("online", r.online)
        .num("face", r.face)
        .text("nickname", r.nickname)
        .num("gender", r.gender)
        .num("age", r.age)
        .text("province", r.province)
        .text("city", r.city)
        .num("video", r.video)
        .num("audio", r.audio)
        .num("wealth", r.wealth);
    list += (list.empty() ? "" : ",") + Entry(e);
  }
  print(Line("onSearchResult").num("count", results.size()).raw("results", list).str());
}

void PrintingLink::onForceLogout(const std::string& text) { print(Line("onForceLogout").text("text", text).str()); }

void PrintingLink::onAddFriendReply(DWORD uin, BYTE result) {
  print(Line("onAddFriendReply").num("uin", uin).num("result", result).str());
}

void PrintingLink::onSendMoneyReply(WORD result, const std::string& unit, DWORD receiver, DWORD amount, DWORD fee,
                                    ULONGLONG balance) {
  print(Line("onSendMoneyReply")
           .num("result", result)
           .text("unit", unit)
           .num("receiver", receiver)
           .num("amount", amount)
           .num("fee", fee)
           .num("balance", balance)
           .str());
}

void PrintingLink::onEnterRoomReply(DWORD roomId, DWORD serverIp, WORD port, WORD result) {
  print(Line("onEnterRoomReply").num("roomId", roomId).num("serverIp", serverIp).num("port", port).num("result", result)
           .str());
}

void PrintingLink::onRecvMoney(DWORD sender, DWORD amount, DWORD value) {
  print(Line("onRecvMoney").num("sender", sender).num("amount", amount).num("value", value).str());
}

void PrintingLink::onRoomList(const std::vector<RoomListEntry>& rooms) {
  std::string list;
  for (const RoomListEntry& r : rooms) {
    Line e("");
    e.num("roomId", r.roomId).num("roomType", r.roomType).text("name", r.name);
    // Two rooms come out as "{roomId=5 roomType=1 name=A},{roomId=6 roomType=1 name=B}". The names
    // were escaped when added to e, so the joined list goes out through raw.
    list += (list.empty() ? "" : ",") + Entry(e);
  }
  print(Line("onRoomList").num("count", rooms.size()).raw("rooms", list).str());
}

void PrintingLink::onSystemMessage(BYTE kind, const std::string& text1, const std::string& text2,
                                   const std::string& text3, DWORD time) {
  print(Line("onSystemMessage")
           .num("kind", kind)
           .text("text1", text1)
           .text("text2", text2)
           .text("text3", text3)
           .num("time", time)
           .str());
}

void PrintingLink::onTipNotice(WORD value1, DWORD value2, DWORD value3, const std::string& title,
                               const std::string& text) {
  print(Line("onTipNotice")
           .num("value1", value1)
           .num("value2", value2)
           .num("value3", value3)
           .text("title", title)
           .text("text", text)
           .str());
}

// Unlike the other message callbacks, this one must not delete the message: with handled set to
// false it stays with the link, and a delete here would free it twice.
void PrintingLink::onRecvChannelCall(NuqMsg* msg, bool* handled) {
  printMessage("onRecvChannelCall", msg);
  *handled = false;  // the link frees it
}

void PrintingLink::onRecvChannelMessage(NuqMsg* msg) {
  printMessage("onRecvChannelMessage", msg);
  delete msg;
}

void PrintingLink::onRecvCallRefused(NuqMsg* msg) {
  printMessage("onRecvCallRefused", msg);
  delete msg;
}

void PrintingLink::onRecvInvitation(NuqMsg* msg) {
  printMessage("onRecvInvitation", msg);
  delete msg;
}

void PrintingLink::onServerAddress(std::string address, BYTE flag) {
  print(Line("onServerAddress").text("address", address).num("flag", flag).str());
}

void PrintingLink::onWebKey(const std::string& key, WORD seq) {
  print(Line("onWebKey").text("key", key).num("seq", seq).str());
}

void PrintingLink::onConnect(bool up) {
  print(Line("onConnect").num("up", up ? 1 : 0).str());
  if (afterConnect) afterConnect(up);
}

void PrintingLink::onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) {
  print(Line("onPeerAddress").num("uin", uin).num("ip", ip).num("port", port).num("value1", value1).num("value2", value2)
           .str());
}

void PrintingLink::onMoneyUpdate(BYTE kind, ULONGLONG balance, ULONGLONG balance2) {
  print(Line("onMoneyUpdate").num("kind", kind).num("balance", balance).num("balance2", balance2).str());
}

// Prints before calling the base, the reverse of onUserInfo and onUserOffline, so this line
// precedes any output the base handling causes.
void PrintingLink::onSendError(DWORD seq) {
  print(Line("onSendError").num("seq", seq).str());
  NuqLink::onSendError(seq);
}

void PrintingLink::onWebQueryReply(WORD result, BYTE kind, std::string code) {
  print(Line("onWebQueryReply").num("result", result).num("kind", kind).text("code", code).str());
}

void PrintingLink::sendGiftFloatTime(DWORD time) { print(Line("sendGiftFloatTime").num("time", time).str()); }

void PrintingLink::onServerList(const std::vector<DWORD>& servers) {
  std::string list;
  // Addresses are printed as plain decimal numbers, not dotted: 0x7F000001 appears as 2130706433.
  for (DWORD ip : servers) list += (list.empty() ? "" : ",") + std::to_string(ip);
  print(Line("onServerList").num("count", servers.size()).raw("servers", list).str());
}
