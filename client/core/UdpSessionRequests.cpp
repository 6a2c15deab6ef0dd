// The requests the client sends to the IM server: one builder per command.
// Each takes the next seq with createPacket, appends its body field by field
// and hands the packet to sendPacket, which enciphers every body except the
// sign-up's and the log-in's. A field that does not fit is left out by the
// packet itself; builders never check.
#include <cstring>

#include "client/core/NuqLink.h"
#include "client/core/NuqUser.h"
#include "client/core/UdpSession.h"

namespace {

void WriteText(OutPacket& out, const char* text) {
  // strlen on a null pointer is undefined, so null becomes an empty text here. The length passed
  // on excludes the final NUL.
  if (!text) text = "";
  out.writeString(text, static_cast<UINT>(std::strlen(text)));
}

// An 8-byte identifier travels as the bytes it has in memory.
void WriteRaw64(OutPacket& out, ULONGLONG value) { out.writeData(&value, sizeof value); }

// The profile block, in the order the server reads it (age before gender).
void WriteProfile(OutPacket& out, const ContactInfo& info) {
  out.writeByte(info.face);
  WriteText(out, info.nickname.c_str());
  out.writeByte(info.age);
  out.writeByte(info.gender);
  WriteText(out, info.country.c_str());
  WriteText(out, info.province.c_str());
  WriteText(out, info.city.c_str());
  WriteText(out, info.email.c_str());
  WriteText(out, info.address.c_str());
  WriteText(out, info.zipCode.c_str());
  WriteText(out, info.phone.c_str());
  WriteText(out, info.realName.c_str());
  out.writeByte(static_cast<BYTE>(info.bloodType));
  WriteText(out, info.school.c_str());
  WriteText(out, info.occupation.c_str());
  WriteText(out, info.homepage.c_str());
  WriteText(out, info.description.c_str());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Packs the six digits of a text shaped like "1.00.001" into one decimal number: positions 0, 2,
// 3, 5, 6 and 7 build up 1, 10, 100, 1000, 10000, 100001. Positions 1 and 4 are skipped unchecked,
// and so is anything after the eighth character. Null, a shorter text or a non-digit at one of the
// six gives VERSION_NUMBER_DEFAULT; a parsed text gives 0 to 999999.
DWORD UdpSession::versionNumber(const char* version) {
  if (!version || std::strlen(version) < 8) return VERSION_NUMBER_DEFAULT;
  DWORD number = 0;
  for (int at : {0, 2, 3, 5, 6, 7}) {
    if (!IsDigit(version[at])) return VERSION_NUMBER_DEFAULT;
    number = number * 10 + static_cast<DWORD>(version[at] - '0');
  }
  return number;
}

WORD UdpSession::registerUser(const char* passwordDigest, DWORD recommender, const char* version,
                              ULONGLONG machineId, DWORD partnerId) {
  // Has to come before createPacket, which takes the next seq: the sign-up packet must belong to
  // the session as reset, not to the one before it.
  resetSession();
  UdpOutPacket* p = createPacket(UDP_NEW_USER);
  WriteText(*p, passwordDigest);
  p->writeDword(recommender);
  p->writeDword(versionNumber(version));
  WriteRaw64(*p, machineId);
  p->writeDword(partnerId);
  return sendPacket(p);
}

WORD UdpSession::login(const char* passwordDigest, DWORD status, BYTE video, BYTE audio, const char* version,
                       ULONGLONG machineId, const char* extra) {
  resetSession();
  UdpOutPacket* p = createPacket(UDP_LOGIN);
  WriteText(*p, passwordDigest);
  p->writeDword(status);
  // This 1 and the 0 after the local address are fixed, but they hold their places in the body;
  // leaving one out would shift every later field.
  p->writeWord(1);
  p->writeDword(m_localIp);
  p->writeWord(0);
  p->writeByte(video);
  p->writeByte(audio);
  p->writeDword(versionNumber(version));
  WriteRaw64(*p, machineId);
  WriteText(*p, extra);
  return sendPacket(p);
}

WORD UdpSession::getContactList() { return sendPacket(createPacket(UDP_GET_CONTACTLIST)); }

WORD UdpSession::changeStatus(DWORD status) {
  UdpOutPacket* p = createPacket(UDP_CHANGE_STATUS);
  p->writeDword(status);
  // The body has to be complete here: sendPacket enciphers it, and p is not used again afterwards.
  return sendPacket(p);
}

WORD UdpSession::getUserInfo(DWORD uin) {
  UdpOutPacket* p = createPacket(UDP_GET_USER_INFO);
  p->writeDword(uin);
  return sendPacket(p);
}

WORD UdpSession::updateMyInfo(const NuqUser& user, bool sendPassword) {
  UdpOutPacket* p = createPacket(UDP_UPDATE_MY_INFO);
  WriteProfile(*p, user);
  p->writeByte(user.userByte);
  // The flag and the text are written even without a password, as 0 and an empty text, so that
  // faceFlags keeps its place in the sequence.
  p->writeByte(sendPassword ? 1 : 0);
  WriteText(*p, sendPassword ? user.passwordDigest.c_str() : "");
  p->writeWord(user.faceFlags);
  return sendPacket(p);
}

WORD UdpSession::getMyInfo() { return sendPacket(createPacket(UDP_GET_MY_INFO)); }

WORD UdpSession::sendMessage(BYTE type, const char* text, const std::vector<DWORD>& receivers) {
  // The receivers are the tail of the body and no count goes with them, so a field written after
  // the loop could not be told from another receiver.
  UdpOutPacket* p = createPacket(UDP_SEND_MSG);
  p->writeByte(type);
  WriteText(*p, text);
  // A receiver is added only while the padded body still fits the buffer:
  // one more would make the whole message impossible to encipher, and it
  // would never be sent to anyone.
  for (DWORD uin : receivers) {
    // The sum is the body's length with one more 4-byte number added. With 10 bytes left under the
    // limit, two receivers fit and the third stops the loop; it and the rest of the list are left
    // out, while the message still goes to those written.
    if (p->getLength() - UDP_HEADER_SIZE + sizeof(DWORD) > MESSAGE_BODY_LIMIT) break;
    p->writeDword(uin);
  }
  return sendPacket(p);
}

WORD UdpSession::searchRandom() { return sendPacket(createPacket(UDP_SEARCH_RANDOM)); }

WORD UdpSession::searchUser(DWORD number, const char* nickname, const char* email, DWORD pagingKey) {
  UdpOutPacket* p = createPacket(UDP_SEARCH_USER);
  p->writeDword(number);
  WriteText(*p, nickname);
  WriteText(*p, email);
  p->writeDword(pagingKey);
  return sendPacket(p);
}

WORD UdpSession::searchCustom(const char* province, const char* city, BYTE gender, BYTE ageLow, BYTE ageHigh,
                              BYTE camera, BYTE wealth, DWORD pagingKey) {
  UdpOutPacket* p = createPacket(UDP_SEARCH_CUSTOM);
  WriteText(*p, province);
  WriteText(*p, city);
  p->writeByte(gender);
  p->writeByte(ageLow);
  p->writeByte(ageHigh);
  p->writeByte(camera);
  p->writeByte(wealth);
  p->writeDword(pagingKey);
  return sendPacket(p);
}

WORD UdpSession::searchByText(const char* text, DWORD pagingKey) {
  UdpOutPacket* p = createPacket(UDP_SEARCH_TEXT);
  WriteText(*p, text);
  p->writeDword(pagingKey);
  return sendPacket(p);
}

WORD UdpSession::addFriend(DWORD uin, std::string text) {
  const DWORD limit = (m_link->memberLevel + CONTACT_LEVEL_BASE) * CONTACTS_PER_LEVEL;
  // The test runs before createPacket, so a full list costs no seq and 0 comes back with nothing
  // sent. With a limit of 100, the request goes out at 99 contacts and is refused at 100.
  if (limit <= m_link->contacts.size()) return 0;
  UdpOutPacket* p = createPacket(UDP_ADD_FRIEND);
  p->writeDword(uin);
  WriteText(*p, text.c_str());
  return sendPacket(p);
}

WORD UdpSession::deleteFriend(DWORD uin) {
  UdpOutPacket* p = createPacket(UDP_DEL_FRIEND);
  p->writeDword(uin);
  return sendPacket(p);
}

WORD UdpSession::sendMoney(DWORD receiver, DWORD amount, std::string text) {
  UdpOutPacket* p = createPacket(UDP_SEND_MONEY);
  p->writeDword(receiver);
  p->writeDword(amount);
  // WriteText measures with strlen, so the text ends at its first NUL even if the string is
  // longer.
  WriteText(*p, text.c_str());
  return sendPacket(p);
}

WORD UdpSession::enterRoom(DWORD roomId, BYTE roomKind) {
  UdpOutPacket* p = createPacket(UDP_ENTER_ROOM);
  p->writeDword(roomId);
  p->writeByte(roomKind);
  return sendPacket(p);
}

WORD UdpSession::addFavoriteRoom(DWORD roomId) {
  UdpOutPacket* p = createPacket(UDP_ADD_FAVORITE_ROOM);
  p->writeDword(roomId);
  return sendPacket(p);
}

WORD UdpSession::removeFavoriteRoom(DWORD roomId) {
  UdpOutPacket* p = createPacket(UDP_DEL_FAVORITE_ROOM);
  p->writeDword(roomId);
  return sendPacket(p);
}

WORD UdpSession::requestWebKey() {
  UdpOutPacket* p = createPacket(UDP_GET_WEBKEY);
  // parseWebKeyReply compares the reply's kind with this same constant, and passes the key on only
  // for it.
  p->writeByte(WEBKEY_KIND_UPLOAD);
  return sendPacket(p);
}

WORD UdpSession::sendWebQuery(BYTE kind) {
  UdpOutPacket* p = createPacket(UDP_WEB_QUERY);
  p->writeByte(kind);
  return sendPacket(p);
}
