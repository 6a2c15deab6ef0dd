// Notice and reply parsers fed with datagrams built by hand from the wire
// tables: status rules, bodies, listener calls, deferral during log-on, and
// notices that lie about their lengths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"
#include "libs/chatroom/tests/RoomTestSupport.h"

namespace {

using roomtest::Be32;
using roomtest::Bytes;
using roomtest::Cat;

// The head of every test datagram carries this room id, and the expected lines that name a room
// show it as their first number. It also matters as a value: a chat text whose source room equals
// 500 is expected with 0 there, while 501 is expected unchanged.
constexpr DWORD kRoom = 500;
// The connection's own user id. Gift notices depend on it, because the amounts left are read only
// when user 42 is the giver or the receiver.
constexpr DWORD kSelf = 42;

// High byte first, so 300 becomes 01 2C.
Bytes Be16(uint16_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
// The length counts the closing NUL: "hi" becomes 00 03 68 69 00, and an empty text is 00 01 00
// rather than nothing at all. The cast limits a text to 65534 characters; one more would wrap the
// length to 0.
Bytes Text(const std::string& t) {
  Bytes out = Be16(static_cast<uint16_t>(t.size() + 1));
  out.insert(out.end(), t.begin(), t.end());
  out.push_back(0);
  return out;
}
// Low byte first, the opposite of Be16, so 100 becomes 64 followed by seven zero bytes. The 64-bit
// amounts in these bodies are laid out this way while the shorter numbers are big-endian.
Bytes Le64(uint64_t v) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}
// One member: user, nick, face, custom face, level, rank, money, received,
// richer order, flags.
Bytes Member(uint32_t user, const std::string& nick, uint16_t flags = 0) {
  // With the nickname "ann" the record is 36 bytes: 4 for the user, 6 for the text, 4 for the two
  // faces, 1 for the level, 2 for the rank, 16 for the amounts, 1 for the order and 2 for the
  // flags. The flags must stay last, because other tests cut bytes off the end to damage exactly
  // them.
  Bytes m = Cat(Be32(user), Text(nick));
  m = Cat(m, Cat(Be16(7), Be16(3)));
  m.push_back(9);
  m = Cat(m, Be16(4));
  m = Cat(m, Cat(Le64(100), Le64(200)));
  m.push_back(1);
  return Cat(m, Be16(flags));
}

// Feeds hand-built datagrams to one connection and compares the lines two listeners record. Each
// test gets a fresh fixture, but the manager the listeners register with is a singleton, so
// TearDown must empty it before the listeners are destroyed.
class NoticeTest : public ::testing::Test {
 protected:
  // Starts in the room, the state in which the notices used here are reported. Tests of other
  // states force theirs afterwards.
  void SetUp() override {
    ConnectionManager::Instance()->RegistListen(&first);
    ConnectionManager::Instance()->RegistListen(&second);
    conn.ForceStatus(CHAT_CONN_IN_ROOM);
  }
  void TearDown() override { ConnectionManager::Instance()->UnRegistAllListen(); }

  // Puts a head in front of the body and dispatches on the test thread, so the recorded calls can
  // be compared as soon as this returns. The datagram is a local that outlives the dispatch.
  void Feed(uint16_t command, const Bytes& body) {
    const Bytes datagram = Cat(roomtest::Head(2, kRoom, kSelf, 1, command, 1, 0), body);
    UdpInPacket packet;
    packet.setData(datagram.data(), static_cast<WORD>(datagram.size()));
    conn.DispatchPacket(packet);
  }

  // Declared before the connection, so both listeners are destroyed after it.
  roomtest::RecordingListener first;
  roomtest::RecordingListener second;
  roomtest::TestConnection conn{kRoom, kSelf};
};

// Where a line is not a plain copy of its body: flags 2 turn the member kind from 3 into 7, the
// automatic byte 5 is reported as 1, and the text of 1793 is reported without the eight bytes
// behind it. For 1796 the room number moves ahead of the room name.
TEST_F(NoticeTest, NoticesReachEveryListenerWithTheirValues) {
  const struct {
    uint16_t command;
    Bytes body;
    std::string call;
  } cases[] = {
      {1024, Member(7, "ann", 2), "OnRcvUserOnline 500 7 0 ann 7 4 7 100 9 200 3 1"},
      {1024, Member(8, "bob", 0), "OnRcvUserOnline 500 8 0 bob 7 4 3 100 9 200 3 1"},
      {1025, Be32(7), "OnRcvUserOffline 500 7"},
      {1026, Cat(Cat(Be32(7), Be32(8)), Cat(Bytes{3}, Cat(Be32(9), Be16(10)))), "OnRcvKickOut 500 7 8 3 9 10"},
      {1280, Cat(Cat(Be32(7), Bytes{2}), Cat(Be16(60), Be32(8))), "OnRcvConfJoin 500 7 2 60 8"},
      {1281, Cat(Be32(7), Be32(8)), "OnRcvConfExit 500 7 8"},
      {1282, Cat(Be32(7), Be32(8)), "OnRcvConfKickOut 500 7 8"},
      {1283, Be32(7), "OnRcvAddCfWait 500 7"},
      {1284, Be32(7), "OnRcvRemoveCfWait 500 7"},
      {1285, Cat(Bytes{5}, Be32(7)), "OnRcvAutoMicStatusChange 500 1 7"},
      {599, Be16(3), "OnAutoMicStateChangeReply 500 3"},
      {768, Cat(Cat(Bytes{1}, Cat(Be32(7), Be32(0))), Cat(Cat(Bytes{1}, Be32(99)), Cat(Text("hi"), Cat(Be32(kRoom), Text("ann"))))),
       "OnRcvChatText 500 1 7 0 1 99 hi 0 ann"},
      {768, Cat(Cat(Bytes{1}, Cat(Be32(7), Be32(0))), Cat(Cat(Bytes{1}, Be32(99)), Cat(Text("hi"), Cat(Be32(501), Text("ann"))))),
       "OnRcvChatText 500 1 7 0 1 99 hi 501 ann"},
      {1538, Be32(4), "OnRcvRoomOpen 500 4"},
      {1539, Be32(4), "OnRcvRoomClose 500 4"},
      {1793, Cat(Text("note"), Le64(0)), "OnRcvNtyMsg 500 note"},
      {1794, Cat(Cat(Be32(7), Text("ann")), Cat(Cat(Be32(3), Be32(0xFF)), Cat(Bytes{1, 1, 0}, Cat(Be32(12), Text("all"))))),
       "OnRcvGlobleMsg 500 7 ann 3 255 1 1 0 12 all"},
      {1795, Cat(Cat(Be32(7), Be32(8)), Cat(Be32(9), Be32(10))), "OnRcvPrize 500 7 8 9 10"},
      {1796, Cat(Cat(Text("hall"), Be32(3)), Cat(Cat(Text("ann"), Be32(7)), Cat(Cat(Text("bob"), Be32(8)), Cat(Be32(1), Cat(Be32(2), Be32(3)))))),
       "OnRecvGreatGiftMsg 500 3 hall 7 ann 8 bob 1 2 3"},
  };
  // Comparing with a one-element vector also proves that no further call was made. Both listeners
  // are cleared first, since lines pile up across cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    first.Clear();
    second.Clear();
    Feed(c.command, c.body);
    EXPECT_EQ(first.Calls(), std::vector<std::string>{c.call});
    EXPECT_EQ(second.Calls(), std::vector<std::string>{c.call});
  }
}

// The body holds nothing but the text, so the sender 1001 and the time 0 in the expected line do
// not come from it.
TEST_F(NoticeTest, BroadcastGivesEveryListenerTheSameText) {
  Feed(1537, Text("welcome"));
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvLogonNotice 500 1001 0 welcome"});
  EXPECT_EQ(second.Calls(), std::vector<std::string>{"OnRcvLogonNotice 500 1001 0 welcome"});
}

// Result 7 gives two calls, the general room message carrying the code and then the reply's own
// slot. Result 1 gives the reply alone.
TEST_F(NoticeTest, ReplyWithAFailureIsARoomMessageFirst) {
  Feed(592, Be16(7));
  // The extra parentheses are needed because the commas inside the braces would otherwise split
  // the macro's arguments.
  EXPECT_EQ(first.Calls(), (std::vector<std::string>{"OnRoomMessage 500 7 0 0 0", "OnRcvConfJoinReply 500 7"}));
  first.Clear();
  Feed(515, Be16(1));
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvRoomOpenReply 500 1"});
  first.Clear();
  conn.ForceStatus(CHAT_CONN_LOGGING_IN);
  Feed(515, Be16(7));  // replies only count in the room
  EXPECT_TRUE(first.Calls().empty());
}

// The ids 5, 6, 0, 9 give a list of two: the zero ends it and 9 is not counted. An empty body is
// still reported, as a list of size 0.
TEST_F(NoticeTest, WaitListEndsAtZero) {
  Feed(598, Cat(Cat(Be32(5), Be32(6)), Cat(Be32(0), Be32(9))));
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvCfWaitList 500 2"});
  first.Clear();
  Feed(598, Bytes{});
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvCfWaitList 500 0"});
}

// The body is giver, receiver, gift, amount, then two 64-bit amounts left. Between users 7 and 8
// the trailing 55 is reported as 0; with 42 as giver 55 and 66 are both read; with 42 as receiver
// the body stops after 55, so the last value is 0.
TEST_F(NoticeTest, GiftBetweenOthersReadsNothingAfterTheAmount) {
  const Bytes head = Cat(Cat(Be32(7), Be32(8)), Cat(Be32(3), Be32(2)));
  Feed(1792, Cat(head, Le64(55)));  // trailing bytes are not the remaining amounts of others
  Feed(1792, Cat(Cat(Cat(Be32(kSelf), Be32(8)), Cat(Be32(3), Be32(2))), Cat(Le64(55), Le64(66))));
  Feed(1792, Cat(Cat(Cat(Be32(7), Be32(kSelf)), Cat(Be32(3), Be32(2))), Le64(55)));  // ends early: received 0
  EXPECT_EQ(first.Calls(), (std::vector<std::string>{"OnRcvUseGift 500 7 8 3 2 0 0", "OnRcvUseGift 500 42 8 3 2 55 66",
                                                     "OnRcvUseGift 500 7 42 3 2 55 0"}));
}

// After the first number come the count of parts, the index of this part and its member count.
// Parts 0, 1 and 2 bring 2, 1 and 2 members, and the single report of 5 comes only with the last.
// The fifth member's flags of 1 give member kind 7.
TEST_F(NoticeTest, VisitorListInThreePartsIsReportedWhole) {
  Feed(259, Cat(Cat(Be32(0), Be16(3)), Cat(Cat(Be16(0), Be16(2)), Cat(Member(1, "a"), Member(2, "b")))));
  Feed(259, Cat(Cat(Be32(0), Be16(3)), Cat(Cat(Be16(1), Be16(1)), Member(3, "c"))));
  EXPECT_TRUE(first.Calls().empty());
  Feed(259, Cat(Cat(Be32(0), Be16(3)), Cat(Cat(Be16(2), Be16(2)), Cat(Member(4, "d"), Member(5, "e", 1)))));
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvRoomVisitor 500 5"});
  ASSERT_EQ(conn.GetMembers().size(), 5u);
  EXPECT_EQ(conn.GetMembers()[4].memberKind, 7);
}

// The 2 that ends the second byte group is the server count; each server then takes an address and
// one flag byte. No port is sent, so port stays 0. The final 77 comes out right only if exactly
// two servers were consumed before it.
TEST_F(NoticeTest, RoomInformationFillsTheRecord) {
  Bytes body = Cat(Cat(Text("hall"), Text("desc")), Text("adv"));
  body = Cat(body, Bytes{1, 0, 2});
  body = Cat(body, Cat(Cat(Be16(1), Be16(2)), Cat(Be16(3), Cat(Be16(4), Be16(5)))));
  body = Cat(body, Bytes{6, 2});
  body = Cat(body, Cat(Cat(Be32(0x7F000001), Bytes{1}), Cat(Be32(0x7F000002), Bytes{0})));
  body = Cat(body, Be16(77));
  Feed(1536, body);
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvRoomInfo 500 hall"});
  const ChatRoomInfo& room = conn.GetRoomInfo();
  EXPECT_EQ(room.roomId, kRoom);
  EXPECT_EQ(room.maxConfUsers, 2);
  EXPECT_EQ(room.roomSize, 5);
  ASSERT_EQ(room.mediaServers.size(), 2u);
  EXPECT_EQ(room.mediaServers[1].address, 0x7F000002u);
  EXPECT_EQ(room.mediaServers[0].port, 0);
  EXPECT_EQ(room.trailing, 77);
}

// Calls the two media parsers directly instead of going through DispatchPacket. The first four
// body bytes are the sender and the rest is the frame, so "abc" is reported with length 3. The
// sender here is the connection's own id, and the frame is still delivered.
TEST_F(NoticeTest, MediaPacketFormsGiveTheSenderAndTheRestInTheRoomOnly) {
  auto feed = [&](bool video) {
    const Bytes datagram =
        Cat(roomtest::Head(2, kRoom, kSelf, 1, video ? 771 : 770, 0, 0), Cat(Be32(42), Bytes{'a', 'b', 'c'}));
    UdpInPacket packet;
    packet.setData(datagram.data(), static_cast<WORD>(datagram.size()));
    if (video)
      conn.OnRcvChatVideo(packet);
    else
      conn.OnRcvChatAudio(packet);
  };
  feed(false);
  feed(true);
  EXPECT_EQ(first.Calls(), (std::vector<std::string>{"OnRcvChatAudio 500 42 abc 3", "OnRcvChatVideo 500 42 abc 3"}));
  first.Clear();
  // Audio is tried while logging on. The status then returns to in-room before Realse, so the
  // silence of the video frame is not owed to the log-on status.
  conn.ForceStatus(CHAT_CONN_LOGGING_IN);
  feed(false);
  conn.ForceStatus(CHAT_CONN_IN_ROOM);
  conn.Realse();
  feed(true);
  EXPECT_TRUE(first.Calls().empty());
}

// Offline, only the room-open notice is heard. The zero wait count shows that a notice which would
// be held back during log-on is dropped here, not queued.
TEST_F(NoticeTest, StatusRulesDecideWhoHearsWhat) {
  conn.ForceStatus(CHAT_CONN_OFFLINE);
  Feed(1025, Be32(7));       // deferred kind: ignored
  Feed(598, Be32(5));        // started kind: ignored
  Feed(768, Cat(Bytes{1}, Be32(7)));  // room kind: ignored
  Feed(1538, Be32(4));       // always
  Feed(1794, Cat(Be32(7), Text("ann")));  // read, not delivered outside the room
  EXPECT_EQ(first.Calls(), std::vector<std::string>{"OnRcvRoomOpen 500 4"});
  EXPECT_EQ(conn.WaitCmdCount(), 0u);
}

TEST_F(NoticeTest, BodiesThatEndEarlyReadAsZerosAndEmptyTexts) {
  // The flags are 2 on purpose: with the last byte cut off they must read as 0, which shows as
  // member kind 3 instead of 7.
  Bytes memberWithoutFlags = Member(7, "ann", 2);
  memberWithoutFlags.resize(memberWithoutFlags.size() - 1);  // half a flags word
  const Bytes chatHead = Cat(Cat(Bytes{1}, Cat(Be32(7), Be32(0))), Cat(Bytes{1}, Be32(99)));
  // A number cut short counts as 0 and is not built from the bytes present: 0, 0, 7 gives user 0.
  // The one-byte result of 592 therefore reads as 0, which is not 1, so the room message comes
  // first. Double or trailing spaces in the lines are empty texts.
  const struct {
    uint16_t command;
    Bytes body;
    std::vector<std::string> calls;
  } cases[] = {
      // The chat text without its source room and nickname, or without the nickname.
      {768, Cat(chatHead, Text("hi")), {"OnRcvChatText 500 1 7 0 1 99 hi 0 "}},
      {768, Cat(chatHead, Cat(Text("hi"), Be32(501))), {"OnRcvChatText 500 1 7 0 1 99 hi 501 "}},
      {768, Cat(chatHead, Cat(Text("hi"), Cat(Be32(501), Bytes{0}))), {"OnRcvChatText 500 1 7 0 1 99 hi 501 "}},
      {1024, memberWithoutFlags, {"OnRcvUserOnline 500 7 0 ann 7 4 3 100 9 200 3 1"}},
      {1025, Bytes{0, 0, 7}, {"OnRcvUserOffline 500 0"}},
      {1026, Cat(Cat(Be32(7), Be32(8)), Bytes{3}), {"OnRcvKickOut 500 7 8 3 0 0"}},
      {1794, Cat(Be32(7), Text("ann")), {"OnRcvGlobleMsg 500 7 ann 0 0 0 0 0 0 "}},
      {1796, Cat(Text("hall"), Be32(3)), {"OnRecvGreatGiftMsg 500 3 hall 0  0  0 0 0"}},
      {1793, Text("note"), {"OnRcvNtyMsg 500 note"}},
      {1536, Text("hall"), {"OnRcvRoomInfo 500 hall"}},
      {592, Bytes{1}, {"OnRoomMessage 500 0 0 0 0", "OnRcvConfJoinReply 500 0"}},
      {1538, Bytes{}, {"OnRcvRoomOpen 500 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls.front());
    first.Clear();
    Feed(c.command, c.body);
    EXPECT_EQ(first.Calls(), c.calls);
  }
  // Left by the 1536 case, whose body held only the name.
  const ChatRoomInfo& room = conn.GetRoomInfo();
  EXPECT_EQ(room.name, "hall");
  EXPECT_EQ(room.description, "");
  EXPECT_TRUE(room.mediaServers.empty());
  EXPECT_EQ(room.trailing, 0);
}

// The counterpart of the previous test: a body that just stops is padded with zeros, but a length
// or count that promises more bytes than follow discards the whole notice.
TEST_F(NoticeTest, LengthsOrCountsPointingPastTheEndDropTheNotice) {
  // Takes off the richer order and the flags. A single online notice tolerates a short end, but
  // inside a counted list it makes the count wrong.
  Bytes cutMember = Member(2, "b");
  cutMember.resize(cutMember.size() - 3);
  const std::vector<std::pair<uint16_t, Bytes>> cases = {
      {1537, Cat(Be16(200), Bytes{'a', 'b', 0})},                                         // text length
      {768, Cat(Cat(Bytes{1}, Cat(Be32(7), Be32(0))), Cat(Cat(Bytes{1}, Be32(99)), Be16(9)))},  // message length
      {768, Cat(Cat(Cat(Bytes{1}, Cat(Be32(7), Be32(0))), Cat(Bytes{1}, Be32(99))),
                Cat(Cat(Text("hi"), Be32(501)), Cat(Be16(4), Bytes{'a', 'b'})))},                // nickname length
      {1024, Cat(Be32(7), Cat(Be16(40), Bytes{'a', 'n', 'n', 0}))},                     // nick length
      {259, Cat(Cat(Be32(0), Be16(1)), Cat(Be16(0), Cat(Be16(60000), Member(1, "a"))))},  // member count
      {259, Cat(Cat(Be32(0), Be16(1)), Cat(Be16(0), Cat(Be16(2), Cat(Member(1, "a"), cutMember))))},  // a member cut short
      {1536, Cat(Cat(Text("h"), Text("d")), Cat(Text("a"), Cat(Bytes(3 + 10 + 1, 0), Bytes{200})))},  // server count
      {1796, Cat(Text("hall"), Cat(Be32(3), Be16(30)))},                                 // source name length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Feed(c.first, c.second);
    // The streamed front() is evaluated only when the expectation fails, that is, when there is a
    // line to show.
    EXPECT_TRUE(first.Calls().empty()) << first.Calls().front();
  }
  // The intact first member ahead of the cut one was not kept, and the room record was not partly
  // filled.
  EXPECT_TRUE(conn.GetMembers().empty());
  EXPECT_EQ(conn.GetRoomInfo().name, "");

  // The exported list parsers: a pair or an entry cut short is a count past the end.
  auto feedTo = [&](void (ChatConnection::*parser)(UdpInPacket&), const Bytes& body) {
    const Bytes datagram = Cat(roomtest::Head(2, kRoom, kSelf, 1, 1, 1, 0), body);
    UdpInPacket packet;
    packet.setData(datagram.data(), static_cast<WORD>(datagram.size()));
    (conn.*parser)(packet);
  };
  // Announces two pairs, but the second has only its first text.
  feedTo(&ChatConnection::OnRcvPlayMusic, Cat(Cat(Be32(4), Be16(2)), Cat(Cat(Text("a"), Text("b")), Text("c"))));
  // An entry is two numbers, a text and 28 more bytes. Here 27 follow, so the announced single
  // entry does not fit.
  feedTo(&ChatConnection::OnRcvMultiOnline, Cat(Be16(1), Cat(Cat(Be32(7), Be32(1)), Cat(Text("ann"), Bytes(27, 0)))));
  EXPECT_TRUE(first.Calls().empty()) << first.Calls().front();
  // Whole, they are reported.
  feedTo(&ChatConnection::OnRcvPlayMusic, Cat(Cat(Be32(4), Be16(1)), Cat(Text("a"), Text("b"))));
  feedTo(&ChatConnection::OnRcvMultiOnline, Cat(Be16(1), Cat(Cat(Be32(7), Be32(1)), Cat(Text("ann"), Bytes(28, 0)))));
  EXPECT_EQ(first.Calls(), (std::vector<std::string>{"OnRcvPlayMusic 500 4 1", "OnRcvMultiOnline 500 1"}));
}

// Notices held back during log-on are replayed after the status change and the reply, in arrival
// order. The replayed kick-out is expected with 0 0 at its end, although the body carries 9 and 10
// and direct delivery reports them.
TEST_F(NoticeTest, NoticesDuringLogonFollowTheReplyInOrder) {
  conn.ForceStatus(CHAT_CONN_LOGGING_IN);
  Feed(1024, Member(7, "ann"));
  Feed(1026, Cat(Cat(Be32(7), Be32(8)), Cat(Bytes{3}, Cat(Be32(9), Be16(10)))));
  Feed(1283, Be32(9));
  EXPECT_TRUE(first.Calls().empty());
  EXPECT_EQ(conn.WaitCmdCount(), 3u);
  // Result 1 with nothing after it is enough for the log-on to succeed.
  Feed(256, Be16(1));
  const std::vector<std::string> expected = {"OnConnectionStatus 2", "OnRcvLogonRoomReply 500 null null",
                                             "OnRcvUserOnline 500 7 0 ann 7 4 3 100 9 200 3 1",
                                             "OnRcvKickOut 500 7 8 3 0 0", "OnRcvAddCfWait 500 9"};
  std::vector<std::string> calls = first.Calls();
  // The reply's line contains the own name and the room name, which this test does not check, so
  // it is replaced by a fixed text before comparing.
  for (std::string& c : calls)
    if (c.rfind("OnRcvLogonRoomReply", 0) == 0) c = "OnRcvLogonRoomReply 500 null null";
  EXPECT_EQ(calls, expected);
  // Only the count is compared, because this listener's reply line was not replaced.
  EXPECT_EQ(second.Calls().size(), expected.size());
  EXPECT_EQ(conn.WaitCmdCount(), 0u);
}

}  // namespace
