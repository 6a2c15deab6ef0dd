// The main-server double against a raw client: the login reply field by
// field, refusals, scripted repeats, the room list, the online count, the
// friend and activity parts, and what both doubles share (scripted replies,
// unanswered ids, pushes, refusing and closing connections, relay rows).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/gameserver/tests/RawGameClient.h"

namespace {

using gameserver::AccountStore;
using gameserver::MainServerDouble;
using gameserver::RoomServerDouble;
using gameserver_test::Le;
using gameserver_test::MainLogin;
using gameserver_test::Msg;
using gameserver_test::Raw;
using gameserver_test::RawGameClient;
using gameserver_test::Rd;
using testing_support::WaitFor;

// Exactly 32 characters, the most that MainLogin copies to offset 17, so a login carries it whole.
const std::string kDigest = "0123456789abcdef0123456789ABCDEF";

// The values come back in the expected login record below, so a change here needs the same change
// there. Tests that need a second user copy this account and change the uin alone, which is why
// 10002 logs in with kDigest too.
gameserver::Account Ann() {
  gameserver::Account a;
  a.uin = 10001;
  a.password = kDigest;
  a.regional = 1;
  a.loginKey = 0xCAFEBABE;
  a.name = "ann";
  a.nickname = "Annie";
  a.kind = 2;
  // Too large for 32 bits (it needs 37), so a server that wrote only the low half of the 8-byte
  // field would be caught.
  a.silver = 123456789012LL;
  a.experience = 1000;
  // From here down to disconnects the values lie past the login reply's cut: the room's record
  // puts points at offset 76, and the reply carries bytes 0 to 75.
  a.points = -5;
  a.wins = 7;
  a.draws = 3;
  a.losses = 2;
  a.disconnects = 1;
  // Distinct, non-zero bytes, so that a shifted or blank settings block cannot pass for the right
  // one.
  for (size_t i = 0; i < a.settings.size(); ++i) a.settings[i] = static_cast<uint8_t>(i + 1);
  return a;
}

// Each test its own address: the port is the lobby's fixed one.
class MainServerDoubleTest : public ::testing::Test {
 protected:
  // Adds Ann before the server listens, so the first login finds her. An ASSERT that fails in here
  // leaves this helper but not the calling test, which then runs on and fails later.
  void StartOn(const char* ip) {
    m_ip = ip;
    m_accounts->Add(Ann());
    ASSERT_TRUE(m_main.Start(ip));
    ASSERT_EQ(m_main.Port(), 5100);
  }
  // Needs m_ip, so the server must be started first. The client comes back by pointer because it
  // cannot be copied and its reader thread holds its address; a failed connect is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<RawGameClient> Client() {
    auto c = std::make_unique<RawGameClient>();
    EXPECT_TRUE(c->Connect(m_ip, 5100));
    return c;
  }
  // Waits for the reply but does not look at its result byte, and a refusal arrives as 0x1002 as
  // well. Whatever follows the reply, such as rooms or friend parts, may still be on its way when
  // this returns.
  std::unique_ptr<RawGameClient> LoggedIn() {
    auto c = Client();
    c->Send(MainLogin(10001, kDigest));
    EXPECT_TRUE(c->WaitFor(0x1002));
    return c;
  }

  // Holds the pointer, not a copy of the text, so give it a string literal.
  const char* m_ip = nullptr;
  // Must stay above m_main: members are initialised in the order of declaration, and m_main is
  // built from this pointer.
  std::shared_ptr<AccountStore> m_accounts = std::make_shared<AccountStore>();
  MainServerDouble m_main{m_accounts};
};

// The reply is laid end to end: 9 bytes up to the result, 76 of record (9 to 84), 31 of settings
// (85 to 115) and the 4-byte key at 116, which makes 120.
TEST_F(MainServerDoubleTest, LoginWithTheRightDigestCarriesTheRecordSettingsAndKey) {
  StartOn("127.0.0.151");
  auto c = LoggedIn();
  const Raw ack = c->MessagesOf(0x1002).at(0);
  ASSERT_EQ(ack.size(), 120u);
  EXPECT_EQ(Rd(ack, 0, 2), 120u);
  EXPECT_EQ(Rd(ack, 4, 4), 1u);  // regional
  EXPECT_EQ(ack[8], 0);          // result
  // Bytes 9-84: the first 76 bytes of the wire record.
  Raw record(76, 0);
  Le(record, 0, 10001, 4);
  gameserver_test::Text(record, 4, "ann");
  gameserver_test::Text(record, 16, "Annie");
  record[28] = 2;
  Le(record, 32, 123456789012ULL, 8);
  Le(record, 64, 1000, 4);
  // Comparing the whole range also checks the gaps between the fields, for example bytes 29 to 31
  // of the record, which must be zero.
  EXPECT_EQ(Raw(ack.begin() + 9, ack.begin() + 85), record);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(ack[85 + i], i + 1) << i;
  EXPECT_EQ(Rd(ack, 116, 4), 0xCAFEBABEu);
  EXPECT_EQ(m_accounts->IssuedKey(10001).value_or(0), 0xCAFEBABEu);
  // Polled, so that the test does not depend on the count being up to date the moment the reply
  // arrives.
  EXPECT_TRUE(WaitFor([&] { return m_main.LoggedIn() == 1; }));
}

TEST_F(MainServerDoubleTest, WrongPasswordOrUnknownUserGetsResultTwoWithoutData) {
  StartOn("127.0.0.152");
  // In order: a digest of the right length with a different ending, no password, the right digest
  // one character short, and the right digest under an unknown uin. The short one would slip
  // through a comparison that stopped at the end of the password sent.
  const struct {
    uint32_t uin;
    std::string password;
  } cases[] = {{10001, "0123456789abcdef0123456789abcdeX"}, {10001, ""}, {10001, kDigest.substr(0, 31)},
               {55555, kDigest}};
  for (const auto& k : cases) {
    auto c = Client();
    c->Send(MainLogin(k.uin, k.password));
    ASSERT_TRUE(c->WaitFor(0x1002)) << k.password;
    const Raw ack = c->MessagesOf(0x1002).at(0);
    ASSERT_EQ(ack.size(), 120u);
    EXPECT_EQ(ack[8], 2) << k.uin << " " << k.password;
    // 120 less the 9 leading bytes leaves 111, all zero: a refusal gives away no record, settings
    // or key.
    EXPECT_EQ(Raw(ack.begin() + 9, ack.end()), Raw(111, 0));
  }
  EXPECT_FALSE(m_accounts->IssuedKey(10001).has_value());
  EXPECT_EQ(m_main.LoggedIn(), 0u);
  // A connection that claimed a user without his password gets nothing
  // pushed to that user.
  auto claimer = Client();
  claimer->Send(MainLogin(10001, "wrong"));
  ASSERT_TRUE(claimer->WaitFor(0x1002));
  // A pushed message is given whole, header included: size 4, then id 0x1033 with the low byte
  // first. The result is the number of connections reached, so it is 0 here and 1 below, although
  // the claimer is still connected then.
  EXPECT_EQ(m_main.Push(10001, Raw{4, 0, 0x33, 0x10}), 0u);
  auto owner = LoggedIn();
  EXPECT_EQ(m_main.Push(10001, Raw{4, 0, 0x33, 0x10}), 1u);
}

// The scripted results belong to the account and not to a connection: each login below comes over
// a new connection and uses up one entry, and with the list empty the normal result 0 returns.
TEST_F(MainServerDoubleTest, ScriptedTenTwiceThenTheThirdLoginSucceeds) {
  gameserver::Account a = Ann();
  a.scriptedResults = {10, 10};
  m_accounts->Add(a);
  // Set by hand because StartOn, which would add the unscripted Ann as well, is not used; Client()
  // reads it.
  m_ip = "127.0.0.153";
  ASSERT_TRUE(m_main.Start(m_ip));
  for (int result : {10, 10, 0}) {
    auto c = Client();
    c->Send(MainLogin(10001, kDigest));
    ASSERT_TRUE(c->WaitFor(0x1002));
    EXPECT_EQ(c->MessagesOf(0x1002).at(0)[8], result);
  }
}

TEST_F(MainServerDoubleTest, ALoginOfAnotherSizeClosesTheConnection) {
  StartOn("127.0.0.154");
  auto c = Client();
  Raw shortLogin = MainLogin(10001, kDigest);
  shortLogin.resize(79);
  // The size field has to shrink with the message. If it still said 80, a reader that cuts by size
  // would wait for a last byte that never comes instead of seeing a wrong login.
  Le(shortLogin, 0, 79, 2);
  c->Send(shortLogin);
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_TRUE(c->MessagesOf(0x1002).empty());
  // The message was still recorded.
  ASSERT_EQ(m_main.FramesOf(0x0002).size(), 1u);
  EXPECT_EQ(m_main.FramesOf(0x0002)[0].size, 79);
}

TEST_F(MainServerDoubleTest, AfterLoginTheRoomsThenTheirCountsArrive) {
  gameserver::RoomConfig plain;
  plain.gameId = 7;
  plain.roomId = 1;
  plain.name = "first";
  gameserver::RoomConfig second = plain;
  second.roomId = 2;
  second.name = "second";
  gameserver::RoomConfig match = plain;
  match.roomId = 3;
  match.name = "match";
  match.matchId = 0x01020304;
  // All three listen on one address and differ by port, so the entries are checked against each
  // running room's Port().
  RoomServerDouble r1(m_accounts, plain), r2(m_accounts, second), r3(m_accounts, match);
  gameserver::VirtualPlayer v{90001, "bot", 0, true};
  r2.AddVirtualPlayer(v);
  for (RoomServerDouble* r : {&r1, &r2, &r3}) {
    ASSERT_TRUE(r->Start("127.0.0.2"));
    m_main.AddRoom(*r);
  }
  StartOn("127.0.0.155");
  auto c = LoggedIn();
  // One login reply, three room entries and three counts. Waiting for all seven first lets the
  // checks below go by position.
  ASSERT_TRUE(c->WaitForCount(1 + 3 + 3));
  const auto all = c->Messages();
  const uint16_t ids[] = {0x1002, 0x1004, 0x1004, 0x102A, 0x1401, 0x1401, 0x1401};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(gameserver_test::IdOf(all[i]), ids[i]) << i;
  const RoomServerDouble* rooms[] = {&r1, &r2, &r3};
  for (size_t i = 0; i < 3; ++i) {
    const Raw& m = all[1 + i];
    // An entry with a match id comes as 0x102A and has 4 more bytes, the id at offset 62; the
    // plain 0x1004 ends there.
    ASSERT_EQ(m.size(), i < 2 ? 62u : 66u);
    EXPECT_EQ(Rd(m, 0, 2), m.size());
    EXPECT_EQ(m[4], 7);
    EXPECT_EQ(m[5], i + 1);
    const uint16_t port = rooms[i]->Port();
    // The high byte comes first, unlike the other numbers in these messages: port 5100, 0x13EC,
    // would be sent as 13 EC.
    EXPECT_EQ(m[6], port >> 8) << "port in network order";
    EXPECT_EQ(m[7], port & 0xFF);
    EXPECT_EQ(Raw(m.begin() + 8, m.begin() + 12), (Raw{127, 0, 0, 2}));
    EXPECT_EQ(Raw(m.begin() + 12, m.begin() + 16), Raw(4, 0)) << "no second address";
    EXPECT_EQ(m[16], 1) << "a listed kind";
    const std::string name(reinterpret_cast<const char*>(&m[22]));
    EXPECT_EQ(name, i == 0 ? "first" : i == 1 ? "second" : "match");
  }
  EXPECT_EQ(Rd(all[3], 62, 4), 0x01020304u);
  for (size_t i = 0; i < 3; ++i) {
    const Raw& m = all[4 + i];
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[4], 7);
    EXPECT_EQ(m[5], i + 1);
    EXPECT_EQ(Rd(m, 6, 2), i == 1 ? 1u : 0u) << "the virtual player counts";
  }
  // The second room's entry already carries at offset 18 the number that its own count message
  // brings later.
  EXPECT_EQ(Rd(all[2], 18, 2), 1u);
}

TEST_F(MainServerDoubleTest, AMatchIsAnnouncedBeforeTheRoomsListedUnderIt) {
  gameserver::RoomConfig match;
  match.gameId = 7;
  match.roomId = 3;
  match.matchId = 42;
  RoomServerDouble room(m_accounts, match);
  ASSERT_TRUE(room.Start("127.0.0.2"));
  m_main.AddRoom(room);
  // Added after the room on purpose of the check: the announcement must still come first, so the
  // order of the setup calls does not decide it.
  m_main.AddMatch(42, "spring");
  StartOn("127.0.178.30");
  auto c = LoggedIn();
  ASSERT_TRUE(c->WaitForCount(4));
  const auto all = c->Messages();
  EXPECT_EQ(gameserver_test::IdOf(all[1]), 0x1036);
  EXPECT_EQ(gameserver_test::IdOf(all[2]), 0x102A);
  // The match id stands twice, at 4 and at 8, and the name starts at 13; byte 12 stays zero.
  Raw expected = Msg(0x1036, 54);
  Le(expected, 4, 42, 4);
  Le(expected, 8, 42, 4);
  gameserver_test::Text(expected, 13, "spring");
  EXPECT_EQ(all[1], expected);
}

// Connections are counted, not users: a and b are both 10001 and give 2. The stranger is answered
// without a login and is not counted himself.
TEST_F(MainServerDoubleTest, OnlineCountCountsLoggedInConnections) {
  StartOn("127.0.0.156");
  auto a = LoggedIn();
  auto b = LoggedIn();
  auto stranger = Client();
  stranger->Send(Msg(0x03F6, 4));
  ASSERT_TRUE(stranger->WaitFor(0x13F6));
  Raw count = stranger->MessagesOf(0x13F6).at(0);
  ASSERT_EQ(count.size(), 8u);
  EXPECT_EQ(Rd(count, 4, 4), 2u);
  b->Disconnect();
  // The server learns of the disconnect in its own time; asking before the count has dropped could
  // still bring back 2.
  ASSERT_TRUE(WaitFor([&] { return m_main.LoggedIn() == 1; }));
  a->Send(Msg(0x03F6, 4));
  ASSERT_TRUE(a->WaitFor(0x13F6));
  EXPECT_EQ(Rd(a->MessagesOf(0x13F6).at(0), 4, 4), 1u);
}

TEST_F(MainServerDoubleTest, EachItemListRequestGetsOneAnswerPerScriptedEntry) {
  StartOn("127.0.0.149");
  // Each entry is a body without header, so 244 bytes arrive as 248. The first number, 4 or 7,
  // tells the two apart.
  Raw first(244, 0), second(244, 0);
  Le(first, 0, 4, 4);
  Le(second, 0, 7, 4);
  m_main.SetItemList({first, second});
  auto a = Client();
  a->Send(Msg(0x002E, 4));
  ASSERT_TRUE(a->WaitFor(0x102E, 2));
  // Asked again only after both answers of the first request are in, so the four answers must
  // alternate 4, 7, 4, 7.
  a->Send(Msg(0x002E, 4));
  ASSERT_TRUE(a->WaitFor(0x102E, 4));
  const auto answers = a->MessagesOf(0x102E);
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(gameserver_test::SizeOf(answers[i]), 248u);
    EXPECT_EQ(Rd(answers[i], 4, 4), i % 2 == 0 ? 4u : 7u);
  }
}

TEST_F(MainServerDoubleTest, FriendAndActivityPartsFollowTheLoginAsGiven) {
  m_main.SetFriendListParts({Raw{1, 2, 3}, Raw(180, 0xAB)});
  m_main.SetActivityParts({Raw(234, 0x11)});
  StartOn("127.0.0.157");
  auto c = LoggedIn();
  // Waiting for the activity part is enough for the friend parts too, since they are sent before
  // it on the same connection.
  ASSERT_TRUE(c->WaitFor(0x13F4));
  const auto friends = c->MessagesOf(0x13EC);
  ASSERT_EQ(friends.size(), 2u);
  // The part's 3 bytes behind a 4-byte header make size 7; likewise 180 becomes 184 and 234
  // becomes 238.
  EXPECT_EQ(friends[0], (Raw{7, 0, 0xEC, 0x13, 1, 2, 3}));
  EXPECT_EQ(friends[1].size(), 184u);
  EXPECT_EQ(Rd(friends[1], 0, 2), 184u);
  ASSERT_EQ(c->MessagesOf(0x13F4).at(0).size(), 238u);
}

// One user's own friend list replaces the shared one for him alone.
TEST_F(MainServerDoubleTest, AUsersOwnFriendListIsSentToHimAlone) {
  gameserver::Account bee = Ann();
  bee.uin = 10002;
  m_accounts->Add(bee);
  m_main.SetFriendListParts({Raw{1, 2, 3}});
  m_main.SetFriendListPartsOf(10002, {Raw{4, 5}, Raw{6}});
  StartOn("127.0.174.60");
  auto a = LoggedIn();
  auto b = Client();
  b->Send(MainLogin(10002, kDigest));
  ASSERT_TRUE(b->WaitFor(0x13EC, 2));
  ASSERT_TRUE(a->WaitFor(0x13EC));
  // The full lists are compared, so a part of the other user's list would fail here as well as a
  // missing one.
  EXPECT_EQ(a->MessagesOf(0x13EC), (std::vector<Raw>{Raw{7, 0, 0xEC, 0x13, 1, 2, 3}}));
  EXPECT_EQ(b->MessagesOf(0x13EC), (std::vector<Raw>{Raw{6, 0, 0xEC, 0x13, 4, 5}, Raw{5, 0, 0xEC, 0x13, 6}}));
}

TEST_F(MainServerDoubleTest, ScriptedRepliesUnansweredIdsAndPushes) {
  StartOn("127.0.0.158");
  // A scripted reply is given as its body alone and the double puts the header in front; Push,
  // further down, takes the finished message.
  m_main.SetReply(0x0016, 0x1016, Raw{9, 8, 7});
  m_main.SetUnanswered(0x03F6);
  auto a = LoggedIn();
  auto b = LoggedIn();
  a->Send(Msg(0x03F6, 4));  // left unanswered
  Raw text = Msg(0x0016, 10);
  a->Send(text);
  ASSERT_TRUE(a->WaitFor(0x1016));
  EXPECT_EQ(a->MessagesOf(0x1016).at(0), (Raw{7, 0, 0x16, 0x10, 9, 8, 7}));
  EXPECT_TRUE(a->MessagesOf(0x13F6).empty()) << "the unanswered id came before the scripted one";
  // Both requests were recorded with the connection and its user.
  const auto frames = m_main.Frames();
  // Two logins, the unanswered request and the scripted one. The logins are the first two frames
  // because LoggedIn waits for each reply before the next client connects.
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames.back().id, 0x0016);
  EXPECT_EQ(frames.back().uin, 10001u);
  EXPECT_EQ(frames.back().bytes, text);
  EXPECT_NE(frames[0].connection, frames[1].connection);

  // Both connections are logged in as 10001, and a push to a user goes to each of them.
  EXPECT_EQ(m_main.Push(10001, Raw{5, 0, 0x33, 0x10, 0x42}), 2u);
  ASSERT_TRUE(a->WaitFor(0x1033));
  ASSERT_TRUE(b->WaitFor(0x1033));
  EXPECT_EQ(m_main.Push(424242, Raw{4, 0, 0x33, 0x10}), 0u);
  EXPECT_EQ(m_main.PushAll(Raw{4, 0, 0x18, 0x10}), 2u);
  EXPECT_TRUE(a->WaitFor(0x1018));
  EXPECT_TRUE(b->WaitFor(0x1018));
}

TEST_F(MainServerDoubleTest, RefusedAndClosedConnections) {
  StartOn("127.0.0.159");
  auto a = LoggedIn();
  EXPECT_TRUE(m_main.Close(10001));
  EXPECT_TRUE(a->WaitClosed());
  // The user's one connection is gone, so there is nothing left to close and the result is false.
  EXPECT_FALSE(m_main.Close(10001));
  auto open = LoggedIn();
  ASSERT_TRUE(m_main.SetRefuse(true));
  RawGameClient refused;
  // While refusing, the connect itself must fail; a connection accepted and then dropped would
  // return true here.
  EXPECT_FALSE(refused.Connect(m_ip, 5100)) << "refused by the system";
  // Connections made before stay.
  open->Send(Msg(0x03F6, 4));
  EXPECT_TRUE(open->WaitFor(0x13F6));
  ASSERT_TRUE(m_main.SetRefuse(false));
  auto again = LoggedIn();
  EXPECT_FALSE(again->Closed());
}

TEST_F(MainServerDoubleTest, RelayRowsStampTheSenderAndReachTheUserNamedAtFour) {
  gameserver::Account bee = Ann();
  bee.uin = 10002;
  m_accounts->Add(bee);
  // A row reads: id received, id sent on, who gets it, how the sender is written in, bytes added
  // at the end, and whether the sender is stood up afterwards.
  m_main.AddRelay({0x0030, 0x1030, gameserver::RelayTarget::UinAt4, gameserver::RelayStamp::UinOverwrite, {}, false});
  m_main.AddRelay({0x0031, 0x1031, gameserver::RelayTarget::UinAt4, gameserver::RelayStamp::UinInsert, Raw{0xEE}, false});
  StartOn("127.0.0.160");
  auto a = LoggedIn();
  auto b = std::make_unique<RawGameClient>();
  ASSERT_TRUE(b->Connect(m_ip, 5100));
  // Logged in by hand, since LoggedIn() is tied to 10001.
  b->Send(MainLogin(10002, kDigest));
  ASSERT_TRUE(b->WaitFor(0x1002));

  Raw chat = Msg(0x0030, 10);
  Le(chat, 4, 10002, 4);
  chat[8] = 'h';
  chat[9] = 'i';
  a->Send(chat);
  ASSERT_TRUE(b->WaitFor(0x1030));
  Raw expected = Msg(0x1030, 10);
  Le(expected, 4, 10001, 4);  // the sender, in place of the addressee
  expected[8] = 'h';
  expected[9] = 'i';
  EXPECT_EQ(b->MessagesOf(0x1030).at(0), expected);

  Raw signal = Msg(0x0031, 9);
  Le(signal, 4, 10002, 4);
  signal[8] = 0x55;
  a->Send(signal);
  ASSERT_TRUE(b->WaitFor(0x1031));
  // Inserting moves everything after the header by 4: the sender goes to 4, the addressee from 4
  // to 8, the body byte from 8 to 12, and the row's 0xEE ends the message at 13. The size grows
  // from 9 to 9 + 4 + 1 = 14.
  Raw inserted = Msg(0x1031, 14);
  Le(inserted, 4, 10001, 4);
  Le(inserted, 8, 10002, 4);
  inserted[12] = 0x55;
  inserted[13] = 0xEE;
  EXPECT_EQ(b->MessagesOf(0x1031).at(0), inserted);
  EXPECT_TRUE(a->MessagesOf(0x1030).empty());
}

}  // namespace

namespace {

// Hex digits to bytes, blanks ignored: hand-built messages stay readable.
Raw H(const std::string& hex) {
  // Nothing is computed here: size and id must be typed out low byte first, so "0a00 3000" is a
  // 10-byte message with id 0x0030. A lone last digit is dropped, and a pair that does not start
  // with a hex digit makes std::stoi throw.
  Raw out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

TEST_F(MainServerDoubleTest, FriendChatAndVideoMessagesReachTheNamedUserWithTheSender) {
  gameserver::Account bee = Ann();
  bee.uin = 10002;
  m_accounts->Add(bee);
  StartOn("127.0.174.21");
  auto a = LoggedIn();
  auto b = std::make_unique<RawGameClient>();
  ASSERT_TRUE(b->Connect(m_ip, 5100));
  b->Send(MainLogin(10002, kDigest));
  ASSERT_TRUE(b->WaitFor(0x1002));

  // 10001 = 11 27 00 00, 10002 = 12 27 00 00.
  struct Row {
    const char* sent;
    const char* received;
  } rows[] = {
      {"0a00 3000 12270000 6869", "0a00 3010 11270000 6869"},
      {"0f00 3100 12270000 03000000 01025c", "0f00 3110 11270000 03000000 01025c"},
      {"0c00 3200 12270000 05000000", "1000 3210 11270000 00000000 05000000"},
      {"0800 3400 12270000", "0800 3410 11270000"},
      {"0c00 3500 12270000 0c000000", "0c00 3510 11270000 0c000000"},
  };
  // No relay rows are added, so this is what the double does by itself. In four rows the sender's
  // uin takes the addressee's place at the same size; the 0x0032 row also gains four zero bytes
  // before its value and grows from 12 to 16.
  for (const Row& row : rows) {
    const Raw sent = H(row.sent), want = H(row.received);
    // The id to wait for is read from the expected bytes: 30 10 gives 0x1030.
    const uint16_t notice = static_cast<uint16_t>(want[2] | want[3] << 8);
    a->Send(sent);
    ASSERT_TRUE(b->WaitFor(notice)) << row.sent;
    EXPECT_EQ(b->MessagesOf(notice).back(), want) << row.sent;
  }
  // Addressed to a user who is not there: nobody gets it, the sender neither.
  a->Send(H("0800 3400 13270000"));
  // Gives a something to wait for after his message to the absent 10003. Exactly one 0x1034 may
  // then be at a, the one from b, while b still has the one from the rows above.
  b->Send(H("0800 3400 11270000"));
  ASSERT_TRUE(a->WaitFor(0x1034));
  EXPECT_EQ(a->MessagesOf(0x1034), std::vector<Raw>{H("0800 3410 12270000")});
  EXPECT_EQ(b->MessagesOf(0x1034).size(), 1u);
  for (uint16_t id : {0x1030, 0x1031, 0x1032, 0x1035}) EXPECT_TRUE(a->MessagesOf(id).empty()) << id;
}

}  // namespace
