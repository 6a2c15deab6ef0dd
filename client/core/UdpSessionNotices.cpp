// The parsers of the server's notices and replies: each reads its body from
// the packet's read position, field by field, and calls the link. They never
// validate: a field past the end of the datagram reads as 0, an empty text or
// an untouched raw run (the packet's own rule), and the callback still runs.
// Counted lists hold exactly the count the packet announces. Lists live only
// for the call; the callee copies what it keeps.
#include <cstring>
#include <vector>

#include "client/core/NuqContact.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"

namespace {

// A wire string as a text of its own, up to its first NUL.
std::string ReadText(InPacket& in) {
  // strnlen stops at the wire length, so a text that carries no NUL is not read past its bytes,
  // and one with a NUL inside is cut there: the five bytes ab\0cd come out as "ab".
  PacketString s;
  in.readString(s);
  return std::string(s.text, strnlen(s.text, s.length));
}

BYTE ReadByte(InPacket& in) {
  // Preset to 0, so the result is defined even when the extraction stores nothing.
  BYTE b = 0;
  in >> b;
  return b;
}

// A raw 8-byte amount; the previous value stays when it is not all there.
void ReadRaw64(InPacket& in, ULONGLONG& value) { in.readData(&value, sizeof value); }

// The profile block (age before gender on the wire).
void ReadProfile(InPacket& in, ContactInfo& info) {
  // The statement order is the wire format. Texts vary in length, so a line moved or dropped
  // shifts everything after it. WriteProfile sends the same sequence, and the two have to change
  // together.
  info.face = ReadByte(in);
  info.nickname = ReadText(in);
  info.age = ReadByte(in);
  info.gender = ReadByte(in);
  info.country = ReadText(in);
  info.province = ReadText(in);
  info.city = ReadText(in);
  info.email = ReadText(in);
  info.address = ReadText(in);
  info.zipCode = ReadText(in);
  info.phone = ReadText(in);
  info.realName = ReadText(in);
  info.bloodType = ReadByte(in);
  info.school = ReadText(in);
  info.occupation = ReadText(in);
  info.homepage = ReadText(in);
  info.description = ReadText(in);
}

// One online record, handed to the link with its list flag.
void ReadOnline(InPacket& in, NuqLink& link, int fromList) {
  // Each field gets its own statement because C++ leaves the evaluation order of call arguments
  // open; with the reads inside the call, the fields could be taken from the packet in the wrong
  // order.
  const DWORD uin = in.readDword();
  const DWORD status = in.readDword();
  const DWORD ip = in.readDword();
  const WORD port = in.readWord();
  const DWORD value = in.readDword();
  const BYTE flag1 = ReadByte(in);
  const BYTE flag2 = ReadByte(in);
  const BYTE flag3 = ReadByte(in);
  const DWORD number = in.readDword();
  const DWORD amount = in.readDword();
  const WORD face = in.readWord();
  // The literal 0 is not from the packet, and fromList goes in before face, though face is the
  // record's last word on the wire.
  link.onUserOnline(uin, status, ip, port, value, flag1, flag2, flag3, number, amount, 0, fromList, face);
}

}  // namespace

void UdpSession::parseNewUserReply(UdpInPacket& packet) {
  const DWORD uin = packet.readDword();
  const WORD result = packet.readWord();
  m_link->onNewUserReply(uin, result, std::string(), std::string());
}

void UdpSession::parseContactList(UdpInPacket& packet) {
  const WORD count = packet.readWord();
  std::vector<DWORD> uins;
  // count is a 16-bit value, so the reservation stays at 65535 entries or fewer. A datagram that
  // ends early still gives count entries: an announced 3 with one number present becomes that
  // number, 0, 0.
  uins.reserve(count);
  for (WORD i = 0; i < count; ++i) uins.push_back(packet.readDword());
  m_link->onContactList(uins);
}

void UdpSession::parseLoginReply(UdpInPacket& packet) {
  // reply aliases the session's own m_loginReply, so with a nonzero result only the result changes
  // and the other fields keep whatever they held before.
  LoginReplyInfo& reply = m_loginReply;
  reply.result = packet.readWord();
  if (reply.result == 0) {
    reply.publicAddress = packet.readDword();
    reply.memberLevel = ReadByte(packet);
    reply.onlineSeconds = packet.readDword();
    reply.sessionKey = ReadText(packet);
    reply.faceValue = packet.readWord();
    m_link->loginReplyWord = packet.readWord();
    m_link->balanceKind = ReadByte(packet);
    ReadRaw64(packet, m_link->balance);
    ReadRaw64(packet, m_link->balance2);

    // The partner block is read into a local first and replaces the link's copy only when its id
    // is nonzero, so a reply without a partner does not wipe the one already known.
    ParterInfo partner;
    partner.partnerId = packet.readDword();
    partner.partnerText2 = ReadText(packet);
    partner.partnerValue = packet.readDword();
    partner.partnerAmount2 = packet.readDword();
    partner.partnerByte = ReadByte(packet);
    partner.partnerValue2 = packet.readDword();
    partner.partnerBits = ReadByte(packet);
    partner.partnerValue3 = packet.readDword();
    partner.partnerText3 = ReadText(packet);
    if (partner.partnerId != 0) m_link->partnerInfo = partner;
  }
  // Runs whatever the result was, and last, so the callee finds the link's balances and partner
  // already updated.
  m_link->onLoginReply(reply);
}

void UdpSession::parseUserInfo(UdpInPacket& packet) {
  NuqContact info;
  info.uin = packet.readDword();
  ReadProfile(packet, info);
  info.onlineSeconds = packet.readDword();
  ReadRaw64(packet, info.money);
  info.moneyPresent = ReadByte(packet);
  info.faceFlags = packet.readWord();
  m_link->onUserInfo(&info);
}

void UdpSession::parseMyInfo(UdpInPacket& packet) {
  // Unlike parseUserInfo, this fills the link's user in place. Members the packet does not carry,
  // such as the password digest, are left alone, and onMyInfo needs no argument because the link
  // already holds the data.
  NuqUser& own = m_link->ownUser;
  ReadProfile(packet, own);
  own.userByte = ReadByte(packet);
  own.faceFlags = packet.readWord();
  m_link->onMyInfo();
}

void UdpSession::parseAddFriendReply(UdpInPacket& packet) {
  const DWORD uin = packet.readDword();
  const BYTE result = ReadByte(packet);
  m_link->onAddFriendReply(uin, result);
}

void UdpSession::parseSendMoneyReply(UdpInPacket& packet) {
  const WORD result = packet.readWord();
  const std::string unit = ReadText(packet);
  const DWORD receiver = packet.readDword();
  const DWORD amount = packet.readDword();
  const DWORD fee = packet.readDword();
  // The zero matters: ReadRaw64 leaves its target untouched on a short packet, and the callee
  // would otherwise get an undefined amount.
  ULONGLONG balance = 0;
  ReadRaw64(packet, balance);
  m_link->onSendMoneyReply(result, unit, receiver, amount, fee, balance);
}

void UdpSession::parseEnterRoomReply(UdpInPacket& packet) {
  const DWORD roomId = packet.readDword();
  const WORD result = packet.readWord();
  const DWORD address = packet.readDword();
  const WORD port = packet.readWord();
  // The result is second on the wire but last in the call.
  m_link->onEnterRoomReply(roomId, address, port, result);
}

void UdpSession::parseUserOnline(UdpInPacket& packet) { ReadOnline(packet, *m_link, 0); }

void UdpSession::parseUserOffline(UdpInPacket& packet) { m_link->onUserOffline(packet.readDword()); }

void UdpSession::parseOnlineList(UdpInPacket& packet) {
  const WORD count = packet.readWord();
  // No list is built: each record makes its own onUserOnline call, with flag 1 where a single
  // notice passes 0. A count of 2 gives two calls and a count of 0 gives none, so an empty list
  // goes unannounced.
  for (WORD i = 0; i < count; ++i) ReadOnline(packet, *m_link, 1);
}

void UdpSession::parseStatusChanged(UdpInPacket& packet) {
  const DWORD uin = packet.readDword();
  const DWORD status = packet.readDword();
  m_link->onStatusChanged(uin, status);
}

void UdpSession::parseRecvMessage(UdpInPacket& packet) {
  const BYTE type = ReadByte(packet);
  const DWORD sender = packet.readDword();
  const DWORD time = packet.readDword();
  const std::string text = ReadText(packet);
  m_link->onRecvPacketText(type, sender, time, text.c_str());
}

void UdpSession::parseSearchResult(UdpInPacket& packet) {
  const WORD count = packet.readWord();
  std::vector<SearchResultRecord> results(count);
  for (SearchResultRecord& r : results) {
    r.uin = packet.readDword();
    r.online = ReadByte(packet);
    r.face = ReadByte(packet);
    r.nickname = ReadText(packet);
    // Gender comes before age here, the reverse of the profile block, so ReadProfile's order must
    // not be copied.
    r.gender = ReadByte(packet);
    r.age = ReadByte(packet);
    r.province = ReadText(packet);
    r.city = ReadText(packet);
    r.video = ReadByte(packet);
    r.audio = ReadByte(packet);
    ReadRaw64(packet, r.wealth);
  }
  m_link->onSearchResult(results);
}

void UdpSession::parsePeerAddress(UdpInPacket& packet) {
  const DWORD uin = packet.readDword();
  // The read is needed for its side effect: it moves past four bytes, and without it address would
  // receive this field and port the first half of the address.
  packet.readDword();  // not used by the client
  const DWORD address = packet.readDword();
  const WORD port = packet.readWord();
  const BYTE first = ReadByte(packet);
  const BYTE second = ReadByte(packet);
  m_link->onPeerAddress(uin, address, port, first, second);
}

void UdpSession::parseMoneyUpdate(UdpInPacket& packet) {
  const BYTE kind = ReadByte(packet);
  ULONGLONG balance = 0, received = 0;
  ReadRaw64(packet, balance);
  ReadRaw64(packet, received);
  m_link->onMoneyUpdate(kind, balance, received);
}

void UdpSession::parseForceLogout(UdpInPacket& packet) { m_link->onForceLogout(ReadText(packet)); }

void UdpSession::parseRecvMoney(UdpInPacket& packet) {
  const DWORD sender = packet.readDword();
  const DWORD amount = packet.readDword();
  const DWORD third = packet.readDword();
  m_link->onRecvMoney(sender, amount, third);
}

void UdpSession::parseTipNotice(UdpInPacket& packet) {
  const WORD first = packet.readWord();
  const DWORD second = packet.readDword();
  const DWORD third = packet.readDword();
  const std::string title = ReadText(packet);
  const std::string text = ReadText(packet);
  m_link->onTipNotice(first, second, third, title, text);
}

void UdpSession::parseRoomList(UdpInPacket& packet) {
  const WORD count = packet.readWord();
  std::vector<RoomListEntry> rooms(count);
  for (RoomListEntry& r : rooms) {
    r.roomId = packet.readDword();
    r.roomType = packet.readWord();
    r.name = ReadText(packet);
  }
  m_link->onRoomList(rooms);
}

void UdpSession::parseSystemMessage(UdpInPacket& packet) {
  const BYTE kind = ReadByte(packet);
  const std::string first = ReadText(packet);
  const std::string second = ReadText(packet);
  const std::string third = ReadText(packet);
  const DWORD time = packet.readDword();
  m_link->onSystemMessage(kind, first, second, third, time);
}

void UdpSession::parseWebKeyReply(UdpInPacket& packet) {
  // A nonzero result ends the parse with no callback at all, unlike parseWebQueryReply, which
  // passes its result on.
  if (packet.readWord() != 0) return;
  const BYTE kind = ReadByte(packet);
  // The kind decides what the rest of the body holds and which callback gets it; a kind other than
  // these two is dropped silently.
  if (kind == 1) {
    const std::string text = ReadText(packet);
    const BYTE flag = ReadByte(packet);
    m_link->onServerAddress(text, flag);
  } else if (kind == WEBKEY_KIND_UPLOAD) {
    // The check field names the request this answers, so the upload that
    // asked for the key can be found.
    m_link->onWebKey(ReadText(packet), packet.getCheck());
  }
}

void UdpSession::parseWebQueryReply(UdpInPacket& packet) {
  const WORD result = packet.readWord();
  const BYTE kind = ReadByte(packet);
  m_link->onWebQueryReply(result, kind, ReadText(packet));
}
