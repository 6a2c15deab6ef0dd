// The parsers of server notices and replies, fed datagrams built here by hand
// from the wire layout and checked through the link callbacks they make (as
// printed lines) and the link fields they write. Then every parser is fed
// each of its bodies cut short at every length, and random bodies: nothing
// may be read past the datagram.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/tests/NuqLinkRecording.h"
#include "platform/core/Tick.h"
#include "platform/sys/Random.h"
#include "testing/common/WaitFor.h"
#include "testing/imclient/PrintingLink.h"
#include "testing/imserver/ImServerDouble.h"

using imserver::Bytes;

namespace {

// Header puts this value, 0x1235, into each datagram, so tests must install the rand hook before
// the session draws its number.
constexpr DWORD kSession = 0x1234 + 1;  // the rand hook gives 0x1234

// Numbers of 16 and 32 bits travel high byte first: 0x1234 becomes 12 34.
Bytes Be16(uint16_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes Be32(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}
Bytes U8(uint8_t v) { return Bytes{v}; }
// The length prefix counts the closing zero byte, so "bob" is sent as 00 04, the three letters and
// 00, and an empty string has length 1.
Bytes Str(const std::string& s) {
  const size_t n = s.size() + 1;
  Bytes b{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  for (char c : s) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
  return b;
}
// Unlike the shorter numbers, 64-bit amounts travel low byte first: 0x0102030405060708 starts with
// 08 and ends with 01.
Bytes Le64(uint64_t v) {
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The header takes 20 bytes: 2 + 4 + 4 + 4 + 2 + 2 + 2. The last field, check, carries the
// sequence number of the request being answered, and 0 when there is none.
Bytes Header(uint16_t command, uint16_t seq, uint16_t check) {
  return Cat({Be16(1), Be32(0), Be32(0), Be32(kSession), Be16(command), Be16(seq), Be16(check)});
}
// One record is 31 bytes, and the online list repeats it without separators. Any change to the
// fixed values must also be made in OnlineLine, which spells out the same record as printed text.
Bytes OnlineRecord(uint32_t uin, uint32_t status) {
  return Cat({Be32(uin), Be32(status), Be32(0x7F000001), Be16(4000), Be32(9), U8(1), U8(2), U8(3), Be32(3600),
              Be32(500), Be16(0x0105)});
}
// Addresses and face values print in decimal: 0x7F000001 is 2130706433 and 0x0105 is 261. The
// fromList argument is 0 for a single online notice and 1 for a record out of the list.
std::string OnlineLine(uint32_t uin, uint32_t status, int fromList) {
  return "onUserOnline uin=" + std::to_string(uin) + " status=" + std::to_string(status) +
         " ip=2130706433 port=4000 contactValue=9 flag1=1 flag2=2 flag3=3 contactNumber=3600 amount=500 "
         "amountHigh=0 fromList=" +
         std::to_string(fromList) + " faceValue=261";
}

// Puts the datagram into a packet whose buffer beyond it holds other bytes,
// dispatches it, and reports whether the parser stayed within the datagram.
bool Dispatch(UdpSession& session, const Bytes& datagram) {
  UdpInPacket packet;
  // The buffer is first filled to capacity with 0xEE and then given the shorter datagram. A parser
  // that runs on would meet these nonzero bytes, not zeros that could pass for an end mark or an
  // empty string.
  const Bytes filler(PACKET_CAPACITY, 0xEE);
  packet.setData(filler.data(), static_cast<WORD>(filler.size()));
  packet.setData(datagram.data(), static_cast<WORD>(datagram.size()));
  session.dispatchPacket(packet);
  // The cursor may stop early or exactly at the end, but never beyond it. Bodies with missing
  // fields must therefore leave it within the datagram.
  return packet.getCursor() <= packet.getData() + packet.getSize();
}

// Feeds datagrams straight into dispatchPacket, with no socket or server, and collects the
// callbacks as printed lines. The rand hook is declared before the link, so it is in place when
// the link is built and is still there when the link is destroyed.
class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link = std::make_unique<PrintingLink>("/tmp/", [this](const std::string& line) { lines.push_back(line); });
    // The probe is replaced by one that returns 0 for whichever address it is given, so results do
    // not depend on a reachable server.
    link->session->setServerProbe([](const std::string&) { return DWORD{0}; });
    link->session->resetSession();
  }
  void TearDown() override {
    // The link goes first because its callback writes to lines, a member that would otherwise be
    // destroyed before it. Draining afterwards keeps leftover packet notices from reaching a later
    // test.
    link.reset();
    session_test::RecordingLink::DrainPacketNotices();
  }
  // The returned lines belong to this datagram alone, because the list is cleared first. Sequence
  // number 1 is used each time, which works because dispatchPacket still delivers a number it has
  // seen before.
  std::vector<std::string> Feed(uint16_t command, const Bytes& body, uint16_t check = 0) {
    lines.clear();
    EXPECT_TRUE(Dispatch(*link->session, Cat({Header(command, 1, check), body})));
    return lines;
  }

  plat::ScopedRandHook rand{[] { return 0x1234; }};
  std::unique_ptr<PrintingLink> link;
  std::vector<std::string> lines;
};

// An empty expected list means the datagram must cause no printed callback at all. The check value
// matters only to the row that sets it, since the web key callback reports it as seq.
struct NoticeCase {
  const char* name;
  uint16_t command;
  Bytes body;
  std::vector<std::string> expected;
  uint16_t check = 0;
};

// The table serves two tests: one compares the printed lines exactly, the other cuts the bodies
// short and looks only at the cursor. A new row is thus covered by both. In contactsShort the
// count says 3 but only two numbers follow; the count is kept and the missing entry reads as 0.
std::vector<NoticeCase> Cases() {
  // One search record, which the row below puts after a count of 1. The last two single bytes are
  // video and audio, and the wealth is the little-endian amount, printed as 72623859790382856.
  const Bytes search = Cat({Be32(10002), U8(1), U8(7), Str("bob"), U8(2), U8(33), Str("P"), Str("C"), U8(0), U8(1),
                            Le64(0x0102030405060708ull)});
  // In a text message, 0xFF bytes part the text from font face, size, colour and style; without
  // them the font fields stay empty or 0. The string literals are split after \xFF because a
  // following letter such as A would be taken into the hex escape. GBK text is converted to UTF-8,
  // and type 13 goes to the channel callback. Command 0x0600 reports only when its result is 0,
  // with kind 1 giving an address and kind 2 a key.
  return {
      {"newUser", 0x0002, Cat({Be32(10005), Be16(3)}), {"onNewUserReply uin=10005 result=3 text1= text2="}},
      {"contacts", 0x0003, Cat({Be16(2), Be32(10002), Be32(10003)}),
       {"onContactList count=2 uins=10002,10003"}},
      {"contactsShort", 0x0003, Cat({Be16(3), Be32(10002), Be32(10003)}),
       {"onContactList count=3 uins=10002,10003,0"}},
      {"contactsNone", 0x0003, Be16(0), {"onContactList count=0 uins="}},
      {"addFriend", 0x000E, Cat({Be32(10009), U8(2)}), {"onAddFriendReply uin=10009 result=2"}},
      {"sendMoney", 0x0014, Cat({Be16(0), Str("coin"), Be32(10002), Be32(50), Be32(2), Le64(948)}),
       {"onSendMoneyReply result=0 unit=coin receiver=10002 amount=50 fee=2 balance=948"}},
      {"enterRoom", 0x0015, Cat({Be32(77), Be16(5), Be32(0x0A000001), Be16(9000)}),
       {"onEnterRoomReply roomId=77 serverIp=167772161 port=9000 result=5"}},
      {"online", 0x0100, OnlineRecord(10002, 2), {OnlineLine(10002, 2, 0)}},
      {"offline", 0x0101, Be32(10002), {"onUserOffline uin=10002"}},
      {"onlineListNone", 0x0102, Be16(0), {}},
      {"onlineList", 0x0102, Cat({Be16(2), OnlineRecord(10002, 0), OnlineRecord(10003, 2)}),
       {OnlineLine(10002, 0, 1), OnlineLine(10003, 2, 1)}},
      {"status", 0x0103, Cat({Be32(10002), Be32(2)}), {"onStatusChanged uin=10002 status=2"}},
      {"textMessage", 0x0104,
       Cat({U8(0), Be32(10002), Be32(1700000000), Str("hi\nthere\xFF" "Arial\xFF" "12\xFF" "255\xFF" "3")}),
       {"onRecvMessage type=0 peer=10002 time=1700000000 text=hi\\nthere fontFace=Arial fontSize=12 "
        "fontColor=255 fontStyle=3"}},
      {"gbkMessage", 0x0104, Cat({U8(0), Be32(10002), Be32(5), Str("\xC4\xE3\xBA\xC3")}),
       {"onRecvMessage type=0 peer=10002 time=5 text=\xE4\xBD\xA0\xE5\xA5\xBD fontFace= fontSize=0 fontColor=0 "
        "fontStyle=0"}},
      {"channelMessage", 0x0104, Cat({U8(13), Be32(10002), Be32(5), Str("<a/>")}),
       {"onRecvChannelMessage type=13 peer=10002 time=5 text=<a/>"}},
      {"search", 0x0105, Cat({Be16(1), search}),
       {"onSearchResult count=1 results={uin=10002 online=1 face=7 nickname=bob gender=2 age=33 province=P city=C "
        "video=0 audio=1 wealth=72623859790382856}"}},
      {"peer", 0x0106, Cat({Be32(10002), Be32(0xDEAD), Be32(0x7F000002), Be16(5000), U8(4), U8(5)}),
       {"onPeerAddress uin=10002 ip=2130706434 port=5000 value1=4 value2=5"}},
      {"money", 0x0108, Cat({U8(1), Le64(1000), Le64(20)}), {"onMoneyUpdate kind=1 balance=1000 balance2=20"}},
      {"force", 0x010A, Str("bye"), {"onForceLogout text=bye"}},
      {"recvMoney", 0x010B, Cat({Be32(10002), Be32(30), Be32(4)}), {"onRecvMoney sender=10002 amount=30 value=4"}},
      {"tip", 0x010F, Cat({Be16(1), Be32(2), Be32(3), Str("T"), Str("body")}),
       {"onTipNotice value1=1 value2=2 value3=3 title=T text=body"}},
      {"rooms", 0x0110, Cat({Be16(2), Be32(11), Be16(1), Str("r1"), Be32(12), Be16(2), Str("r2")}),
       {"onRoomList count=2 rooms={roomId=11 roomType=1 name=r1},{roomId=12 roomType=2 name=r2}"}},
      {"sys", 0x0112, Cat({U8(3), Str("a"), Str("b"), Str("c"), Be32(99)}),
       {"onSystemMessage kind=3 text1=a text2=b text3=c time=99"}},
      {"webKeyRefused", 0x0600, Cat({Be16(1), U8(2), Str("k")}), {}},
      {"webKeyOtherKind", 0x0600, Cat({Be16(0), U8(3), Str("k")}), {}},
      {"webKeyAddress", 0x0600, Cat({Be16(0), U8(1), Str("1.2.3.4"), U8(1)}),
       {"onServerAddress address=1.2.3.4 flag=1"}},
      {"webKey", 0x0600, Cat({Be16(0), U8(2), Str("KEY")}), {"onWebKey key=KEY seq=42"}, 42},
      {"webQuery", 0x0601, Cat({Be16(0), U8(1), Str("ab12")}), {"onWebQueryReply result=0 kind=1 code=ab12"}},
      {"unknown", 0x0777, Bytes{1, 2, 3}, {}},
  };
}

}  // namespace

TEST_F(NoticesTest, EachNoticeCallsItsSlotWithItsFields) {
  for (const NoticeCase& c : Cases()) {
    // The trace adds the row's name to a failure message, since all rows share the same comparison
    // line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Feed(c.command, c.body, c.check), c.expected);
  }
}

TEST_F(NoticesTest, LoginReplyFillsTheReplyRecordAndTheLinkOnlyOnSuccess) {
  // Nonzero starting values let the test tell fields left alone from fields reset to 0.
  link->loginReplyWord = 11;
  link->balanceKind = 2;
  link->balance = 33;
  link->balance2 = 44;
  link->partnerInfo.partnerId = 5;
  link->partnerInfo.partnerText2 = "old";

  // The leading 0 is the partner id. The rest of the record is still filled in, so the test shows
  // that the id alone decides whether it is used.
  const Bytes partner = Cat({Be32(0), Str("A"), Be32(1), Be32(2), U8(3), Be32(4), U8(5), Be32(6), Str("H")});
  const Bytes good = Cat({Be16(0), Be32(0x7F000001), U8(1), Be32(36000), Str("key"), Be16(0x0103), Be16(8123), U8(1),
                          Le64(1000), Le64(200)});

  // A refusal carries just the result word. The callback shows zeros and an empty key for the
  // rest, and the link's balance and partner fields must not take on those zeros.
  EXPECT_EQ(Feed(0x0004, Be16(2)), std::vector<std::string>{"onLoginReply result=2 publicAddress=0 memberLevel=0 "
                                                             "faceValue=0 sessionKey="});
  EXPECT_EQ(link->loginReplyWord, 11);
  EXPECT_EQ(link->balanceKind, 2);
  EXPECT_EQ(link->balance, 33u);
  EXPECT_EQ(link->balance2, 44u);
  EXPECT_EQ(link->partnerInfo.partnerText2, "old");

  // Partner id 0: the link's partner record stays.
  EXPECT_EQ(Feed(0x0004, Cat({good, partner})),
            std::vector<std::string>{"onLoginReply result=0 publicAddress=2130706433 memberLevel=1 faceValue=259 "
                                     "sessionKey=key"});
  EXPECT_EQ(link->loginReplyWord, 8123);
  EXPECT_EQ(link->session->getLoginReply().onlineSeconds, 36000u);
  EXPECT_EQ(link->balanceKind, 1);
  EXPECT_EQ(link->balance, 1000u);
  EXPECT_EQ(link->balance2, 200u);
  EXPECT_EQ(link->partnerInfo.partnerId, 5u);
  EXPECT_EQ(link->partnerInfo.partnerText2, "old");

  // A refusal after a success leaves the fields of the success.
  Feed(0x0004, Be16(1));
  // Only the result is replaced by the refusal. Code that reads the session key must therefore
  // look at the result as well, because the key of the earlier login is still there.
  EXPECT_EQ(link->session->getLoginReply().result, 1);
  EXPECT_EQ(link->session->getLoginReply().sessionKey, "key");
  EXPECT_EQ(link->session->getLoginReply().publicAddress, 0x7F000001u);

  // A partner id: the whole record is replaced, defaults included.
  link->partnerInfo.partnerName = "kept?";
  // The same layout as before, but with id 9. The texts "A" and "H" end up in partnerText2 and
  // partnerText3; the name is not part of the datagram.
  const Bytes withPartner =
      Cat({Be32(9), Str("A"), Be32(1), Be32(2), U8(3), Be32(4), U8(5), Be32(6), Str("H")});
  Feed(0x0004, Cat({good, withPartner}));
  const ParterInfo& p = link->partnerInfo;
  EXPECT_EQ(p.partnerId, 9u);
  // The earlier name is gone although the datagram never mentions it, which shows that the record
  // starts again from its defaults.
  EXPECT_EQ(p.partnerName, "");
  EXPECT_EQ(p.partnerText2, "A");
  // The braces make a temporary copy, so the reference parameters of EXPECT_EQ do not bind to the
  // record's member itself.
  EXPECT_EQ(DWORD{p.partnerValue}, 1u);
  EXPECT_EQ(DWORD{p.partnerAmount2}, 2u);
  EXPECT_EQ(BYTE{p.partnerByte}, 3);
  EXPECT_EQ(DWORD{p.partnerValue2}, 4u);
  EXPECT_EQ(BYTE{p.partnerBits}, 5);
  EXPECT_EQ(DWORD{p.partnerValue3}, 6u);
  EXPECT_EQ(p.partnerText3, "H");
  EXPECT_EQ(DWORD{p.partnerAmount}, 1000000u);  // a default
}

TEST_F(NoticesTest, UserInfoUpdatesTheStoredContactAndMyInfoTheOwnUser) {
  auto* contact = new NuqContact;
  contact->uin = 10002;
  // This amount differs from the 5 in the datagram, so the test can tell which of the two is
  // reported.
  contact->money = 777;
  link->contacts.push_back(contact);
  // User info and own info share this profile layout. User info puts the user number before it;
  // own info has no number.
  const Bytes profile = Cat({U8(5), Str("nick"), U8(30), U8(1), Str("C"), Str("P"), Str("Y"), Str("e@x"), Str("A"),
                             Str("Z"), Str("T"), Str("R"), U8(2), Str("S"), Str("O"), Str("H"), Str("D")});
  // After the profile come the online seconds, a 64-bit amount, a flag saying whether that amount
  // counts, and the face flags. With the flag at 0 the 5 is ignored, and the callback prints the
  // contact's stored 777.
  const auto info = Feed(0x0008, Cat({Be32(10002), profile, Be32(7200), Le64(5), U8(0), Be16(3)}));
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0],
            "onUserInfo uin=10002 face=5 nickname=nick age=30 gender=1 country=C province=P city=Y email=e@x "
            "address=A zipCode=Z phone=T realName=R bloodType=2 school=S occupation=O homepage=H description=D "
            "onlineSeconds=7200 money=777 moneyPresent=0 faceFlags=3");
  EXPECT_EQ(contact->nickname, "nick");
  EXPECT_EQ(contact->onlineSeconds, 7200u);
  EXPECT_EQ(contact->money, 777u);  // the reply carried no money

  Feed(0x000A, Cat({profile, U8(1), Be16(0x0201)}));
  // The user number prints as 0 because the reply carries none and this fixture never sets one on
  // the link. The face flags 0x0201 print as 513.
  EXPECT_EQ(lines, std::vector<std::string>{"onMyInfo uin=0 face=5 nickname=nick userByte=1 faceFlags=513"});
  EXPECT_EQ(link->ownUser.description, "D");
  EXPECT_EQ(link->ownUser.bloodType, 2u);
}

TEST_F(NoticesTest, KeepAliveReplyWithoutServersOnlyCountsOnline) {
  // The body is an online count followed by server addresses, and a zero address ends the list.
  // Here the zero comes first, so the address behind it is ignored and no list is reported.
  EXPECT_TRUE(Feed(0x0006, Cat({Be32(12), Be32(0), Be32(0x0A000001)})).empty());
  EXPECT_EQ(link->session->getOnlineCount(), 12u);
  // With no zero at the end, the list stops where the datagram does, and both addresses are
  // reported.
  EXPECT_EQ(Feed(0x0006, Cat({Be32(3), Be32(0x0A000001), Be32(0x0A000002)})),
            std::vector<std::string>{"onServerList count=2 servers=167772161,167772162"});
}

// The same keep-alive reply twice, through the socket: the first acknowledges
// the keep-alive and is read on receipt, the second is read from the queue.
TEST(KeepAliveTwice, BothRepliesReportTheirServerList) {
  plat::ScopedRandHook rand{[] { return 0x1234; }};
  // Time moves only when a test advances this clock, so no resend falls due while the test waits.
  plat::ScopedTestClock clock;
  imserver::ImServerDouble server;
  server.AddAccount({10001, "pw"});
  imserver::Switches s;
  // The server double must stay silent, or its own answer would acknowledge the keep-alive before
  // the hand-made reply arrives.
  s.answerKeepAlive = false;
  server.SetSwitches(s);
  ASSERT_TRUE(server.Start());
  std::vector<std::string> lines;
  PrintingLink link("/tmp/", [&](const std::string& l) { lines.push_back(l); });
  link.ownUser.uin = 10001;
  link.ownUser.passwordDigest = imserver::ImServerDouble::Digest("pw");
  link.initUser("/tmp/");
  link.session->setServerPort(server.Port());
  link.session->connect("127.0.0.1");
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.HasClient(); }));
  const WORD seq = link.session->sendKeepAlive();
  // The replies may go out only after the request has arrived, since they quote its sequence
  // number.
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.Arrivals(seq) == 1; }));

  // The check field holds the keep-alive's number, which makes this reply its acknowledgement. The
  // server's own sequence number is 0, and both identical copies still reach the queue.
  const Bytes reply = Cat({Header(0x0006, 0, seq), Be32(5), Be32(0x0A000001)});
  server.SendRaw(reply);
  server.SendRaw(reply);
  ASSERT_TRUE(testing_support::WaitFor([&] { return link.queuedPacketCount() == 2; }));
  link.processNextPacket();
  link.processNextPacket();
  const std::string expected = "onServerList count=1 servers=167772161";
  int reports = 0;
  // Other lines, such as the connect report, are in the list too, so only exact matches are
  // counted.
  for (const std::string& l : lines) reports += l == expected ? 1 : 0;
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(link.session->getSendQueue().empty());
  session_test::RecordingLink::DrainPacketNotices();
}

TEST(NoticeBodies, CutShortOrRandomNeverReadPastTheDatagram) {
  plat::ScopedRandHook rand{[] { return 0x1234; }};
  session_test::RecordingLink link;
  link.session->resetSession();
  // The fixed seed gives the same random bodies on each run, so a failing round can be repeated.
  std::mt19937 random(20240601);
  // Beside the table: the replies whose bodies write into the session and
  // the link rather than only into a callback.
  std::vector<NoticeCase> all = Cases();
  const Bytes profile = Cat({U8(5), Str("nick"), U8(30), U8(1), Str("C"), Str("P"), Str("Y"), Str("e@x"), Str("A"),
                             Str("Z"), Str("T"), Str("R"), U8(2), Str("S"), Str("O"), Str("H"), Str("D")});
  // The partner id is 9 rather than 0, so the uncut body also goes through the code that replaces
  // the link's partner record.
  all.push_back({"loginReply", 0x0004,
                 Cat({Be16(0), Be32(0x7F000001), U8(1), Be32(0), Str("key"), Be16(0x0103), Be16(8123), U8(1),
                      Le64(1000), Le64(200), Be32(9), Str("A"), Be32(1), Be32(2), U8(3), Be32(4), U8(5), Be32(6),
                      Str("H")}),
                 {}});
  // This body ends with a zero address, so the cuts cover a list with its end mark as well as
  // lists that simply run out.
  all.push_back({"keepAlive", 0x0006, Cat({Be32(3), Be32(0x0A000001), Be32(0x0A000002), Be32(0)}), {}});
  // Here the money flag is 1, unlike in the contact test, so the branch that uses the amount is
  // run too.
  all.push_back({"userInfo", 0x0008, Cat({Be32(10002), profile, Be32(7200), Le64(5), U8(1), Be16(3)}), {}});
  all.push_back({"myInfo", 0x000A, Cat({profile, U8(1), Be16(0x0201)}), {}});
  for (const NoticeCase& c : all) {
    // The loop runs from an empty body up to and including the full one. A 4-byte body, for
    // instance, gives five datagrams, with 0 to 4 bytes after the header.
    for (size_t cut = 0; cut <= c.body.size(); ++cut) {
      Bytes datagram = Cat({Header(c.command, 1, 0), Bytes(c.body.begin(), c.body.begin() + cut)});
      EXPECT_TRUE(Dispatch(*link.session, datagram)) << c.name << " cut at " << cut;
    }
    // Each command gets eight bodies of 0 to 63 random bytes. Zeroing the first byte limits a
    // leading 16-bit count to 255; command 0x0104 is left out of this because its first byte is
    // the message type, which should vary.
    for (int round = 0; round < 8; ++round) {
      Bytes body(random() % 64);
      for (uint8_t& b : body) b = static_cast<uint8_t>(random());
      // Keep the counted lists short so a round stays quick.
      if (body.size() >= 2 && c.command != 0x0104) body[0] = 0;
      EXPECT_TRUE(Dispatch(*link.session, Cat({Header(c.command, 1, 0), body}))) << c.name << " round " << round;
    }
    // The recorded calls are not compared here, so they are dropped after each row to keep the
    // record from growing.
    link.calls.clear();
  }
}

namespace {

// An in-process client of the double: a printing link whose packets are taken
// from the queue while waiting.
struct LocalClient {
  // The constructor only sends the login and does not wait for an answer, so the caller must pump
  // until the reply line appears. The account number and password digest are set before initUser
  // and connect. The callback holds this object's address, so a client must not be copied or
  // moved.
  LocalClient(uint16_t port, DWORD uin, const char* password)
      : link("/tmp/", [this](const std::string& l) { lines.push_back(l); }) {
    link.ownUser.uin = uin;
    link.ownUser.passwordDigest = imserver::ImServerDouble::Digest(password);
    link.initUser("/tmp/");
    link.session->setServerPort(port);
    link.session->setServerProbe([](const std::string&) { return DWORD{0}; });
    link.session->connect("127.0.0.1");
    link.session->login(link.ownUser.passwordDigest.c_str(), 0, 0, 0, "1.00.001", 0, "");
  }
  // Nothing else takes packets from the queue in these tests, so each wait has to call this
  // repeatedly. Callbacks run inside this call and add their lines on the test's thread.
  void Pump() {
    session_test::RecordingLink::DrainPacketNotices();
    while (link.queuedPacketCount() > 0) link.processNextPacket();
  }
  // Matches only the start of a line. Callers end the text with a space so that a number must
  // match whole: "uin=10001 " does not match a longer number with the same first digits.
  int Count(const std::string& head) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(head, 0) == 0 ? 1 : 0;
    return n;
  }
  // Must stay declared before the link: members are built in this order and destroyed in reverse,
  // so the list exists for as long as the link can call back into it.
  std::vector<std::string> lines;
  PrintingLink link;
};

}  // namespace

TEST(FromTheDouble, ContactListComesInPagesAndThenTheContactsOnline) {
  imserver::ImServerDouble server;
  for (DWORD uin = 10001; uin <= 10005; ++uin) server.AddAccount({uin, "pw" + std::to_string(uin)});
  imserver::Switches s;
  // Account 10001 has the other four accounts as contacts, so a page size of 2 gives exactly two
  // replies.
  s.contactPageSize = 2;
  s.onlineListAtLogin = false;  // only the request brings the online contacts here
  server.SetSwitches(s);
  ASSERT_TRUE(server.Start());

  // This client must be logged in before the list is asked for, because it is the one contact
  // expected to be online.
  LocalClient b(server.Port(), 10003, "pw10003");
  ASSERT_TRUE(testing_support::WaitFor([&] {
    b.Pump();
    return b.Count("onLoginReply result=0 ") == 1;
  }));
  LocalClient a(server.Port(), 10001, "pw10001");
  ASSERT_TRUE(testing_support::WaitFor([&] {
    a.Pump();
    b.Pump();
    // The second condition also waits for the other client to hear of this login, so that notice
    // is not still on its way when the list is requested.
    return a.Count("onLoginReply result=0 ") == 1 && b.Count("onUserOnline uin=10001 ") == 1;
  }));
  a.link.session->getContactList();
  // The online line comes after both contact pages, so once it has arrived the pages are in the
  // list as well.
  ASSERT_TRUE(testing_support::WaitFor([&] {
    a.Pump();
    return a.Count("onUserOnline ") == 1;
  }));
  std::vector<std::string> got;
  for (const std::string& l : a.lines)
    if (l.rfind("onContactList", 0) == 0 || l.rfind("onUserOnline", 0) == 0) got.push_back(l.substr(0, 40));
  // Lines are cut to 40 characters, which keeps the full contact pages (38 characters) but ends
  // the online line within the address, before the port and other fields that vary.
  EXPECT_EQ(got, (std::vector<std::string>{"onContactList count=2 uins=10002,10003", "onContactList count=2 uins=10004,10005",
                                           "onUserOnline uin=10003 status=0 ip=21307"}));
  // The mark shows that the contact came out of the requested list and not from a separate online
  // notice.
  EXPECT_NE(a.lines.back().find(" fromList=1 "), std::string::npos);

  // A wrong password must still be answered, with result 1, so a client can tell a refusal from a
  // lost reply.
  LocalClient wrong(server.Port(), 10002, "nope");
  ASSERT_TRUE(testing_support::WaitFor([&] {
    wrong.Pump();
    return wrong.Count("onLoginReply result=1 ") == 1;
  }));
  session_test::RecordingLink::DrainPacketNotices();
}

TEST(KeepAliveOnReceipt, BytesAfterTheServerListDoNotMakeItReportTwice) {
  plat::ScopedRandHook rand{[] { return 0x1234; }};
  plat::ScopedTestClock clock;
  imserver::ImServerDouble server;
  server.AddAccount({10001, "pw"});
  imserver::Switches s;
  s.answerKeepAlive = false;
  server.SetSwitches(s);
  ASSERT_TRUE(server.Start());
  std::vector<std::string> lines;
  PrintingLink link("/tmp/", [&](const std::string& l) { lines.push_back(l); });
  link.ownUser.uin = 10001;
  link.ownUser.passwordDigest = imserver::ImServerDouble::Digest("pw");
  link.initUser("/tmp/");
  link.session->setServerPort(server.Port());
  link.session->connect("127.0.0.1");
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.HasClient(); }));
  const WORD seq = link.session->sendKeepAlive();
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.Arrivals(seq) == 1; }));

  // The list ends at the zero, so the address behind it must not show up. Those unread bytes must
  // also not cause a second report when the reply, already read on receipt, is later taken from
  // the queue.
  server.SendRaw(Cat({Header(0x0006, 0, seq), Be32(5), Be32(0x0A000001), Be32(0), Be32(0x0A000002)}));
  ASSERT_TRUE(testing_support::WaitFor([&] { return link.queuedPacketCount() == 1; }));
  link.processNextPacket();
  // The whole list of lines is compared, so a second report or one naming the trailing address
  // would fail the test.
  EXPECT_EQ(lines, (std::vector<std::string>{"onConnect up=1", "onServerList count=1 servers=167772161"}));
  session_test::RecordingLink::DrainPacketNotices();
}
