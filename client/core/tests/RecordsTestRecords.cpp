// Record defaults, stored layouts (expected bytes built by hand, field by field
// from the layout tables) and lenient loading of short records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/core/Customface.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqUser.h"
#include "client/core/ParterInfo.h"
#include "client/core/Records.h"

namespace {

using Bytes = std::vector<BYTE>;

// Expected bytes, spelled out little-endian by hand.
struct Hand {
  Bytes b;
  Hand& u8(BYTE v) {
    b.push_back(v);
    return *this;
  }
  // Low half first, and the wider writers build on this one: 0x0203 becomes 03 02, and 0x01020304
  // becomes 04 03 02 01.
  Hand& u16(WORD v) { return u8(v & 0xFF).u8(v >> 8); }
  Hand& u32(DWORD v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Hand& u64(ULONGLONG v) { return u32(static_cast<DWORD>(v)).u32(static_cast<DWORD>(v >> 32)); }
  // A text is a 16-bit length that counts the closing zero, then the characters, then the zero.
  // "nick" is stored as 05 00, the four letters, 00.
  Hand& text(const std::string& s) {
    u16(static_cast<WORD>(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    return u8(0);
  }
};

// Copies the bytes out because the stream that holds them ends with this function.
Bytes Save(DBSerialize& record) {
  DBOutStream out;
  record.save(out);
  return Bytes(out.data(), out.data() + out.size());
}

void Load(DBSerialize& record, const Bytes& bytes) {
  DBInStream in(bytes.data(), static_cast<DWORD>(bytes.size()));
  record.load(in);
}

// A template so that NuqUser and NuqContact can be given the same profile. The values must stay in
// step with InfoBytes, which spells out the same fields as stored.
template <typename T>
void FillInfo(T& r) {
  r.uin = 0x01020304;
  r.nickname = "nick";
  r.face = 7;
  r.gender = 1;
  r.age = 30;
  r.country = "cn";
  r.province = "p";
  r.city = "c";
  r.email = "e@x";
  r.address = "addr";
  r.zipCode = "100000";
  r.phone = "123";
  r.realName = "real";
  r.bloodType = 300;  // only the low byte is kept: 44
  r.school = "sch";
  r.occupation = "occ";
  r.homepage = "http://h";
  r.description = "desc";
}

// The profile part that opens both the user and the contact record. Callers append the tail of
// their own record to the returned bytes.
Hand InfoBytes() {
  Hand h;
  h.u32(0x01020304).u8(7).text("nick").u8(30).u8(1);  // age before gender
  h.text("cn").text("p").text("c").text("e@x").text("addr").text("100000").text("123").text("real");
  h.u8(44).text("sch").text("occ").text("http://h").text("desc");
  return h;
}

TEST(RecordsLayout, UserStoresProfileDigestAndByte) {
  NuqUser user;
  FillInfo(user);
  user.passwordDigest = "0123456789abcdef0123456789abcdef";
  user.userByte = 9;
  user.status = 0;  // not stored
  Hand h = InfoBytes();
  h.text("0123456789abcdef0123456789abcdef").u8(9);
  EXPECT_EQ(Save(user), h.b);

  NuqUser back;
  Load(back, h.b);
  // The object held 300 but one byte was stored: 300 - 256 = 44.
  EXPECT_EQ(back.bloodType, 44u);
  EXPECT_EQ(back.age, 30);
  EXPECT_EQ(back.gender, 1);
  EXPECT_EQ(back.description, "desc");
  EXPECT_EQ(back.passwordDigest, user.passwordDigest);
  EXPECT_EQ(back.userByte, 9);
  // The status is not among the bytes, so the new object keeps the one its constructor gave it.
  EXPECT_EQ(back.status, STATUS_OFFLINE);
}

TEST(RecordsLayout, ContactStoresItsTail) {
  NuqContact contact;
  FillInfo(contact);
  contact.memberLevel = 3;
  contact.onlineSeconds = 7200;
  contact.money = 0x1122334455667788ull;
  contact.flags = CF_REJECT_MESSAGES | CF_CUSTOM_SOUND;
  contact.greeting = "hi";
  contact.soundFiles[0] = "on.wav";
  contact.soundFiles[1] = "msg.wav";
  contact.faceFlags = 0x0203;
  contact.ip = 0x7F000001;  // presence is not stored
  contact.port = 4000;
  Hand h = InfoBytes();
  // 0x18 is the two contact flags set above, combined. The tail ends with the face flags as a
  // 16-bit value, so 0x0203 is stored as 03 02.
  h.u8(3).u32(7200).u64(0x1122334455667788ull).u32(0x18).text("hi").text("on.wav").text("msg.wav").u16(0x0203);
  EXPECT_EQ(Save(contact), h.b);

  NuqContact back;
  Load(back, h.b);
  EXPECT_EQ(back.money, contact.money);
  EXPECT_EQ(back.soundFiles[1], "msg.wav");
  EXPECT_EQ(back.faceFlags, 0x0203);
  EXPECT_EQ(back.ip, 0u);
}

TEST(RecordsLayout, ContactFlagsKeepSevenBits) {
  Hand h = InfoBytes();
  // All 32 bits are set, and loading must keep only the low seven, 0x7F. The record also stops
  // here, so the greeting, sounds and face flags are absent.
  h.u8(0).u32(0).u64(0).u32(0xFFFFFFFF);
  NuqContact back;
  Load(back, h.b);
  EXPECT_EQ(back.flags, 0x7Fu);
}

TEST(RecordsLayout, OptionStoresThirteenFieldsAndIgnoresStoredServer) {
  NuqOption option;
  // Bit 20 lies outside the flags that are kept: the expected bytes below hold only the other two.
  option.flags = OF_SOUNDS | OF_TOPMOST | (1u << 20);
  option.hotKey = 0x00030041;
  for (int i = 0; i < 4; ++i) option.soundFiles[i] = "s" + std::to_string(i);
  option.autoReplyText = "away";
  option.quickReplyText = "quick";
  option.idleStatus = 2;
  option.idleMinutes = 10;
  // Left out of the stored form, unlike optionText3, which closes the record.
  option.optionText = "not stored";
  option.optionText3 = "three";
  Hand h;
  h.u32(OF_SOUNDS | OF_TOPMOST).u32(0x00030041).text("s0").text("s1").text("s2").text("s3");
  // The option was never given a server, so the default host and port 8000 are what gets written
  // between the sounds and the reply texts.
  h.text(kDefaultServerHost).u16(8000).text("away").text("quick").u32(2).u32(10).text("three");
  EXPECT_EQ(Save(option), h.b);

  Hand other;
  // A record naming another server, with every flag bit set. Loading cuts the flags down to OF_ALL
  // and keeps the default host and port 8000 instead of the stored pair.
  other.u32(0xFFFFFFFF).u32(1).text("a").text("b").text("c").text("d").text("elsewhere.example").u16(9999);
  NuqOption back;
  Load(back, other.b);
  EXPECT_EQ(back.flags, OF_ALL);
  EXPECT_EQ(back.soundFiles[3], "d");
  EXPECT_EQ(back.serverHost, kDefaultServerHost);
  EXPECT_EQ(back.serverPort, 8000);
}

TEST(RecordsLayout, MessageFontOnlyForTypeZero) {
  NuqMsg plain;
  plain.type = 1;
  plain.direction = MSG_DIR_RECEIVED;
  plain.peer = 12345;
  plain.time = 1700000000;
  plain.text = "hello";
  // Set although type 1 has no font in its record, to show that saving leaves it out.
  plain.fontFace = "ignored";
  plain.fontSize = 12;
  Hand five;
  five.u8(1).u8(3).u32(12345).u32(1700000000).text("hello");
  EXPECT_EQ(Save(plain), five.b);

  NuqMsg font = plain;
  font.type = 0;
  font.fontColor = RGB(1, 2, 3);
  font.fontStyle = MSG_FONT_BOLD | MSG_FONT_UNDERLINE;
  Hand nine;
  // Type 0 adds four fields to the five above: face, size, colour and style. RGB puts red in the
  // low byte, so RGB(1, 2, 3) is 0x00030201, and bold with underline gives 5.
  nine.u8(0).u8(3).u32(12345).u32(1700000000).text("hello").text("ignored").u8(12).u32(0x00030201).u8(5);
  EXPECT_EQ(Save(font), nine.b);

  NuqMsg back = font;  // a reused object: loading a type 1 clears its font
  Load(back, five.b);
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.text, "hello");
  EXPECT_EQ(back.fontFace, "");
  EXPECT_EQ(back.fontSize, 0);
  EXPECT_EQ(back.fontColor, 0u);
  EXPECT_EQ(back.fontStyle, 0);
}

// Checks the field order and widths of seven small records. Neighbouring numbers differ, so two
// swapped fields would change the bytes.
TEST(RecordsLayout, SmallRecords) {
  NuqUserExpress express;
  express.id = 5;
  express.file = "f.gif";
  express.tip = "t";
  express.shortcut = "/s";
  NuqUserMedia media;
  media.id = 6;
  media.mediaValue = 7;
  media.name = "n";
  media.url = "u";
  NuqMediaList item;
  item.id = 8;
  item.mediaValue = 9;
  item.name = "song";
  NuqMiniRoomInfo mini;
  mini.id = 10;
  mini.name = "room";
  mini.roomText = "rt";
  mini.roomType = 2;
  NuqGameRoomInfo game;
  game.id = 11;
  game.name = "g";
  game.roomText = "x";
  game.roomByte = 0xEE;
  IMServerInfo line;
  line.lineId = 1;
  line.lineByte = 2;
  line.name = "line";
  line.lineText = "lt";
  line.lineValue = 3;
  line.lineText2 = "l2";
  line.lineValue2 = 4;
  line.lineValue3 = 5;
  NuqRoomInfo room;
  room.id = 12;
  room.roomValue = 13;
  room.roomWord = 0xABCD;
  room.roomValue2 = 14;

  struct Case {
    // Points at the locals above through the common base, so that one loop can save and load every
    // kind of record.
    DBSerialize* record;
    Bytes stored;
  } cases[] = {
      {&express, Hand().u32(5).text("f.gif").text("t").text("/s").b},
      {&media, Hand().u32(6).u32(7).text("n").text("u").b},
      {&item, Hand().u32(8).u32(9).text("song").b},
      {&mini, Hand().u32(10).text("room").text("rt").u32(2).b},
      {&game, Hand().u32(11).text("g").text("x").u8(0xEE).b},
      {&line, Hand().u8(1).u8(2).text("line").text("lt").u32(3).text("l2").u32(4).u32(5).b},
      {&room, Hand().u32(12).u32(13).u16(0xABCD).u32(14).b},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Save(*cases[i].record), cases[i].stored) << "record " << i;
    Load(*cases[i].record, cases[i].stored);  // reloading gives the same bytes again
    EXPECT_EQ(Save(*cases[i].record), cases[i].stored) << "record " << i;
  }
}

// A record written by an older, shorter form loads with the missing trailing
// fields cleared, whatever the object held before.
TEST(RecordsLayout, ShortRecordsLoadMissingFieldsAsZero) {
  // Ends where the profile ends. It serves both the contact and the user below, because their
  // records begin with the same profile.
  Hand profileOnly = InfoBytes();
  NuqContact contact;
  // Nonzero leftovers in the tail fields: loading must clear them, not just skip them when the
  // bytes run out.
  contact.memberLevel = 4;
  contact.money = 77;
  contact.flags = 3;
  contact.greeting = "old";
  contact.soundFiles[1] = "old.wav";
  contact.faceFlags = 9;
  Load(contact, profileOnly.b);
  EXPECT_EQ(contact.nickname, "nick");
  EXPECT_EQ(contact.description, "desc");
  EXPECT_EQ(contact.memberLevel, 0);
  EXPECT_EQ(contact.onlineSeconds, 0u);
  EXPECT_EQ(contact.money, 0u);
  EXPECT_EQ(contact.flags, 0u);
  EXPECT_EQ(contact.greeting, "");
  EXPECT_EQ(contact.soundFiles[1], "");
  EXPECT_EQ(contact.faceFlags, 0);

  NuqUser user;
  user.passwordDigest = "x";
  user.userByte = 1;
  Load(user, profileOnly.b);
  EXPECT_EQ(user.passwordDigest, "");
  EXPECT_EQ(user.userByte, 0);

  NuqOption option;
  option.optionText3 = "x";
  option.idleMinutes = 5;
  // Eight bytes, enough for the flags and the hot key. Everything from the first sound file on is
  // missing, so the texts come back empty and the idle minutes 0.
  Load(option, Hand().u32(OF_SOUNDS).u32(0x41).b);
  EXPECT_EQ(option.flags, OF_SOUNDS);
  EXPECT_EQ(option.hotKey, 0x41u);
  EXPECT_EQ(option.soundFiles[0], "");
  EXPECT_EQ(option.idleMinutes, 0u);
  EXPECT_EQ(option.optionText3, "");

  NuqMiniRoomInfo mini;
  mini.roomType = 2;
  // Stops after the name, so the room type set to 2 above must fall back to 0.
  Load(mini, Hand().u32(10).text("room").b);
  EXPECT_EQ(mini.name, "room");
  EXPECT_EQ(mini.roomType, 0u);
}

TEST(RecordsDefaults, Construction) {
  NuqContact contact;
  EXPECT_EQ(contact.status, STATUS_OFFLINE);
  EXPECT_EQ(contact.uin, 0u);
  EXPECT_EQ(contact.listKind, CONTACT_FRIEND);
  EXPECT_EQ(contact.money, 0u);
  NuqUser user;
  EXPECT_EQ(user.serverFaceFlags, 0);
  EXPECT_EQ(user.status, STATUS_OFFLINE);
  NuqOption option;
  ASSERT_EQ(option.serverList.size(), 1u);
  EXPECT_EQ(option.serverList[0], kDefaultServerHost);
  EXPECT_EQ(option.serverHost, kDefaultServerHost);
  EXPECT_EQ(option.serverPort, 8000);
  EXPECT_EQ(option.flags, 0u);

  ParterInfo partner;
  EXPECT_EQ(sizeof(ParterValues), 71u);  // packed: no padding between the fields
  EXPECT_EQ(partner.partnerId, 0u);
  EXPECT_EQ(DWORD{partner.partnerWord0}, 0u);
  const BYTE limits[6] = {0xF4, 0x01, 0x32, 0x14, 0x05, 0x19};
  // Compared as raw bytes, so the order in memory counts and not just the values.
  EXPECT_EQ(0, memcmp(partner.partnerLimits, limits, 6));
  // Packed fields are copied out before the checks take them by reference.
  EXPECT_EQ(DWORD{partner.partnerAmount}, 1000000u);
  EXPECT_EQ(DWORD{partner.partnerValue}, 2u);
  EXPECT_EQ(BYTE{partner.partnerFlag}, 1);
  EXPECT_EQ(WORD{partner.partnerSize1}, 660);
  EXPECT_EQ(WORD{partner.partnerSize2}, 1020);
  EXPECT_EQ(WORD{partner.partnerSize3}, 800);
  EXPECT_EQ(DWORD{partner.partnerAmount2}, 100000u);
  EXPECT_EQ(BYTE{partner.partnerBits}, 0x78);
  EXPECT_EQ(DWORD{partner.partnerValue3}, 0x010B1100u);
}

TEST(RecordsOption, ParseServerAddress) {
  struct Case {
    std::vector<std::string> list;
    std::string host;
    WORD port;
  } cases[] = {
      {{"im.example"}, "im.example", 8000},
      {{"im.example:0"}, "im.example", 8000},
      {{"im.example:9000", "other:1"}, "im.example", 9000},
      {{"10.1.2.3:9000:7"}, "10.1.2.3", 9000},
      {{"host:"}, "host", 8000},
      {{}, "", 0},
      {{std::string(600, 'h')}, std::string(511, 'h'), 8000},
  };
  for (const Case& c : cases) {
    // A new option starts with the default host and port 8000, so the empty list's result of an
    // empty host and port 0 shows that both were overwritten.
    NuqOption option;
    option.serverList = c.list;
    option.parseServerAddress();
    EXPECT_EQ(option.serverHost, c.host);
    EXPECT_EQ(option.serverPort, c.port);
  }
}

// Record is a free function with no object of its own to write to, so the file names it is given
// are collected here. Clear this before each call that is checked.
std::vector<std::string> g_played;
void Record(const std::string& file) { g_played.push_back(file); }

TEST(RecordsOption, PlaySoundPicksTheFile) {
  // The player belongs to the class, not to one option. It is set back to null at the end of the
  // test so that later tests do not reach Record.
  NuqOption::SetSoundPlayer(&Record);
  NuqOption option;
  for (int i = 0; i < 4; ++i) option.soundFiles[i] = "opt" + std::to_string(i);
  option.flags = OF_SOUNDS;
  NuqContact own;
  own.flags = CF_CUSTOM_SOUND;
  own.soundFiles[0] = "own0";
  own.soundFiles[1] = "own1";
  // Keeps the contact's file names and drops only the flag, to show that names alone do not make a
  // contact's sound play.
  NuqContact plain = own;
  plain.flags = 0;
  NuqContact emptyOwn = own;
  emptyOwn.soundFiles[1].clear();

  // Kinds 0 and 1 take the contact's file if CF_CUSTOM_SOUND is set and the name is not empty;
  // otherwise the option's file of that number plays. Kind 2 uses the option's file even for a
  // contact with its own sounds, kind 3 works without a contact, and kind 4 is past the four files
  // and plays nothing.
  struct Case {
    DWORD kind;
    const NuqContact* contact;
    const char* played;  // null: nothing plays
  } cases[] = {
      {0, &own, "own0"},   {1, &own, "own1"},      {2, &own, "opt2"},   {3, nullptr, "opt3"},
      {1, &plain, "opt1"}, {1, &emptyOwn, "opt1"}, {4, &own, nullptr},
  };
  for (const Case& c : cases) {
    g_played.clear();
    option.playSound(c.kind, c.contact);
    if (c.played) {
      EXPECT_EQ(g_played, std::vector<std::string>{c.played}) << c.kind;
    } else {
      EXPECT_TRUE(g_played.empty()) << c.kind;
    }
  }
  // Without OF_SOUNDS nothing plays, not even for a contact that has its own sound.
  option.flags = 0;
  g_played.clear();
  option.playSound(1, &own);
  EXPECT_TRUE(g_played.empty());
  NuqOption::SetSoundPlayer(nullptr);
}

TEST(RecordsMsg, IsSystem) {
  // Of the types tried, 2 to 5 and 16 are system messages whoever the peer is, while 0, 1 and 6
  // are not. The last case shows the other way in: an ordinary type 0 counts as system when it
  // comes from SYSTEM_UIN.
  struct Case {
    BYTE type;
    DWORD peer;
    bool system;
  } cases[] = {{0, 123, false}, {1, 123, false}, {2, 123, true},  {3, 123, true}, {4, 1, true},
               {5, 1, true},    {16, 1, true},   {6, 1, false},   {0, SYSTEM_UIN, true}};
  for (const Case& c : cases) {
    NuqMsg m;
    m.type = c.type;
    m.peer = c.peer;
    EXPECT_EQ(m.isSystem(), c.system) << int(c.type) << " " << c.peer;
  }
}

// A point is 20 twips, and the size rounds up only from three quarters of a point. The results
// match (twips + 5) / 20 in whole numbers: 235 gives 240 / 20 = 12, but 234 gives 239 / 20 = 11.
TEST(RecordsMsg, FontSizeFromTwips) {
  EXPECT_EQ(NuqMsg::FontSizeFromTwips(240), 12);
  EXPECT_EQ(NuqMsg::FontSizeFromTwips(235), 12);
  EXPECT_EQ(NuqMsg::FontSizeFromTwips(234), 11);
  EXPECT_EQ(NuqMsg::FontSizeFromTwips(180), 9);
}

TEST(RecordsCustomface, Bits) {
  // Bit 0 says whether there is a custom face, and the bits above it are the version: 7 is binary
  // 111, so the face is present and the version is 3.
  Customface face(0x0007);
  EXPECT_TRUE(face.hasCustomFace());
  EXPECT_EQ(face.version(), 3);
  EXPECT_EQ(face.fileStem(12345), "12345_3");
  // The version is compared without bit 0: 6 is also version 3, although it has no custom face,
  // while 9 is version 4.
  EXPECT_TRUE(face.sameVersion(Customface(0x0006)));
  EXPECT_FALSE(face.sameVersion(Customface(0x0009)));
  EXPECT_EQ(Customface::Make(true, 3), face);
  // The largest version that fits in the 15 bits left beside the flag; it must not spill into bit
  // 0.
  EXPECT_FALSE(Customface::Make(false, 0x7FFF).hasCustomFace());
  EXPECT_EQ(Customface::Make(false, 0x7FFF).version(), 0x7FFF);
}

}  // namespace
