// The room-server double against raw clients: the room login and its
// refusals, the player list in parts and the desk list, newcomers and
// leavers, seats with their refusals, ready and the desk's start with virtual
// players, stand-up and game end, echo probes, match answers and relay rows.
// The first test goes the whole road from the main-server double's login.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/gameserver/tests/RawGameClient.h"

namespace {

using gameserver::AccountStore;
using gameserver::RoomConfig;
using gameserver::RoomServerDouble;
using gameserver::VirtualPlayer;
using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using gameserver_test::RawGameClient;
using gameserver_test::Rd;
using gameserver_test::RoomLogin;
using gameserver_test::SitRequest;
using testing_support::WaitFor;

// The tests share this address because a room's port is asked from Port() after the start, unlike
// the main server's fixed 5100.
constexpr const char* kRoomIp = "127.0.0.2";
// Game and room must both match the room's configuration at login; the refusal test uses 9 as the
// wrong value for each.
constexpr uint8_t kGame = 3;
constexpr uint8_t kRoom = 4;

// The numbers differ from field to field, so two swapped fields show up in the record. Record()
// repeats them as literals: change both together.
gameserver::Account Person(uint32_t uin, const std::string& nick) {
  gameserver::Account a;
  a.uin = uin;
  a.password = "d47674ac2c7e54972b55dccb0338e717";
  a.name = nick;
  a.nickname = nick;
  a.silver = 5000;
  a.experience = 360;
  a.points = 12;
  a.wins = 4;
  a.draws = 5;
  a.losses = 6;
  a.disconnects = 7;
  a.settings[0] = 0x80;
  return a;
}

// The 105-byte record, built from the wire layout.
Raw Record(uint32_t uin, const std::string& nick, uint16_t chair, uint8_t seated, uint8_t ready, bool full) {
  Raw r(105, 0);
  Le(r, 0, uin, 4);
  gameserver_test::Text(r, 4, nick);
  gameserver_test::Text(r, 16, nick);
  // True for a real account, whose money and tallies are those set in Person(). Virtual players
  // are expected with zeros there, so their records are built with false.
  if (full) {
    Le(r, 32, 5000, 8);
    Le(r, 64, 360, 4);
    Le(r, 76, 12, 4);
    Le(r, 80, 4, 4);
    Le(r, 84, 5, 4);
    Le(r, 88, 6, 4);
    Le(r, 92, 7, 4);
  }
  // The seat closes the record: ready at 96, the room chair at 98 and 99, seated at 100. A player
  // without a chair has 0x00FF there.
  r[96] = ready;
  Le(r, 98, chair, 2);
  r[100] = seated;
  return r;
}

class RoomServerDoubleTest : public ::testing::Test {
 protected:
  // Prepares accounts and keys but starts nothing, so that a test can still change m_config and
  // m_virtual before StartRoom().
  void SetUp() override {
    for (auto [uin, nick] : {std::pair{10001u, "ann"}, {10002u, "bee"}, {10003u, "cat"}}) {
      m_accounts->Add(Person(uin, nick));
      // Issues the key directly, which spares these tests a login at the main server.
      m_accounts->IssueKey(uin);
    }
    m_config.gameId = kGame;
    m_config.roomId = kRoom;
    // Three desks of four give room chairs 0 to 11. Requests and seats use this running number:
    // chair 5 is desk 5 / 4 = 1, and there chair 5 % 4 = 1. Chair 12 is the first that does not
    // exist.
    m_config.desks = 3;
    m_config.chairs = 4;
  }
  // Hands over m_config and m_virtual as they are now, so set both before the call. Desk
  // passwords, relay rows and scripted failures need m_room and come after it.
  void StartRoom() {
    m_room = std::make_unique<RoomServerDouble>(m_accounts, m_config);
    for (const VirtualPlayer& v : m_virtual) m_room->AddVirtualPlayer(v);
    ASSERT_TRUE(m_room->Start(kRoomIp));
  }
  std::unique_ptr<RawGameClient> Connect() {
    auto c = std::make_unique<RawGameClient>();
    EXPECT_TRUE(c->Connect(kRoomIp, m_room->Port()));
    return c;
  }
  // Logged in to the room, with the desk list received.
  std::unique_ptr<RawGameClient> Enter(uint32_t uin) {
    auto c = Connect();
    // A user without an issued key sends 0 and fails at the wait below instead of throwing here.
    c->Send(RoomLogin(uin, kGame, kRoom, m_accounts->IssuedKey(uin).value_or(0)));
    // The desk list ends a successful login, so once it is there the reply and the player list
    // have arrived and callers may index them.
    EXPECT_TRUE(c->WaitFor(0x3104)) << uin;
    return c;
  }

  std::shared_ptr<AccountStore> m_accounts = std::make_shared<AccountStore>();
  RoomConfig m_config;
  std::vector<VirtualPlayer> m_virtual;
  // Null until StartRoom(), and Connect() uses it without a check.
  std::unique_ptr<RoomServerDouble> m_room;
};

// Follows one key through both servers: the lobby reply carries it at offset 116, and the room
// compares it because both doubles share one account store. The store is the test's own, so no key
// issued by SetUp plays a part.
TEST_F(RoomServerDoubleTest, TheKeyIssuedByTheMainServerOpensTheRoom) {
  auto accounts = std::make_shared<AccountStore>();
  gameserver::Account ann = Person(20001, "ann");
  ann.loginKey = 0x11223344;
  accounts->Add(ann);
  RoomServerDouble room(accounts, m_config);
  ASSERT_TRUE(room.Start(kRoomIp));
  gameserver::MainServerDouble main(accounts);
  main.AddRoom(room);
  ASSERT_TRUE(main.Start("127.0.0.161"));
  RawGameClient lobby;
  ASSERT_TRUE(lobby.Connect("127.0.0.161", 5100));
  lobby.Send(gameserver_test::MainLogin(20001, ann.password));
  // The room count is sent after the login reply and the room entry, so both can be read once it
  // is here.
  ASSERT_TRUE(lobby.WaitFor(0x1401));
  const Raw ack = lobby.MessagesOf(0x1002).at(0);
  const Raw entry = lobby.MessagesOf(0x1004).at(0);
  // The client goes by the port in the entry, high byte first, as a lobby would, and not by what
  // the double reports.
  const uint16_t port = static_cast<uint16_t>(entry[6] << 8 | entry[7]);
  ASSERT_EQ(port, room.Port());

  RawGameClient wrong;
  ASSERT_TRUE(wrong.Connect(kRoomIp, port));
  // One off the right key is refused with result 7 at offset 7. The refusal has the full 189
  // bytes, so size does not tell it from a success.
  wrong.Send(RoomLogin(20001, kGame, kRoom, static_cast<uint32_t>(Rd(ack, 116, 4)) + 1));
  ASSERT_TRUE(wrong.WaitFor(0x3101));
  EXPECT_EQ(wrong.MessagesOf(0x3101).at(0).size(), 189u);
  EXPECT_EQ(wrong.MessagesOf(0x3101).at(0)[7], 7);

  RawGameClient client;
  ASSERT_TRUE(client.Connect(kRoomIp, port));
  client.Send(RoomLogin(20001, kGame, kRoom, static_cast<uint32_t>(Rd(ack, 116, 4))));
  ASSERT_TRUE(client.WaitFor(0x3104));
  const Raw reply = client.MessagesOf(0x3101).at(0);
  ASSERT_EQ(reply.size(), 189u);
  EXPECT_EQ(Rd(reply, 0, 2), 189u);
  EXPECT_EQ(reply[4], kGame);
  EXPECT_EQ(reply[5], kRoom);
  EXPECT_EQ(reply[7], 0);
  // The record fills bytes 8 to 112 (8 + 105 = 113) and the settings begin right behind it. A
  // fresh entrant has no chair yet, hence 0x00FF.
  EXPECT_EQ(Raw(reply.begin() + 8, reply.begin() + 113), Record(20001, "ann", 0x00FF, 0, 0, true));
  EXPECT_EQ(reply[113], 0x80) << "his settings record";
}

TEST_F(RoomServerDoubleTest, RoomLoginRefusals) {
  StartRoom();
  // Each case breaks one thing: the key, the user, the room, the game. All four get the same
  // result 7, so the reply does not say which was wrong.
  const struct {
    uint32_t uin;
    uint8_t game, room;
    int keyDelta;
  } cases[] = {{10001, kGame, kRoom, 1}, {99999, kGame, kRoom, 0}, {10001, kGame, 9, 0}, {10001, 9, kRoom, 0}};
  for (const auto& k : cases) {
    auto c = Connect();
    // A user without an issued key has to send something, and 77 stands in for it; keyDelta spoils
    // an existing key by one.
    const uint32_t key = m_accounts->IssuedKey(k.uin).value_or(77) + static_cast<uint32_t>(k.keyDelta);
    c->Send(RoomLogin(k.uin, k.game, k.room, key));
    ASSERT_TRUE(c->WaitFor(0x3101));
    EXPECT_EQ(c->MessagesOf(0x3101).at(0)[7], 7) << k.uin << " " << int(k.game) << " " << int(k.room);
    EXPECT_TRUE(c->MessagesOf(0x3103).empty());
  }
  // A refused claim routes nothing to that user.
  auto claimer = Connect();
  // Tries to enter as 10001 with a made-up key and stays connected, so the push below would find
  // him if a mere claim were enough.
  claimer->Send(RoomLogin(10001, kGame, kRoom, 1));
  ASSERT_TRUE(claimer->WaitFor(0x3101));
  EXPECT_EQ(m_room->Push(10001, Raw{4, 0, 0x18, 0x10}), 0u);
  auto shortLogin = Connect();
  Raw m = RoomLogin(10001, kGame, kRoom, m_accounts->IssuedKey(10001).value());
  m.resize(22);
  // Keeps the header true to the shortened message, so the double receives a complete 22-byte
  // login and can reject its size.
  Le(m, 0, 22, 2);
  shortLogin->Send(m);
  EXPECT_TRUE(shortLogin->WaitClosed());
  EXPECT_EQ(m_room->PlayerCount(), 0u);
}

// The login itself is valid in each round, with the right key, game and room, so the refusal comes
// from the script alone. The data starts at offset 8, where a success has the player's record, and
// each text ends with a zero byte.
TEST_F(RoomServerDoubleTest, ScriptedLoginFailuresCarryTheirData) {
  StartRoom();
  const struct {
    gameserver::LoginFailure failure;
    Raw data;  // from offset 8
  } cases[] = {
      {gameserver::LoginFailure::InRoomElsewhere(6, "hall"), Raw{6, 'h', 'a', 'l', 'l', 0}},
      {gameserver::LoginFailure::Hours(10, 9, 30, 22, 5), Raw{9, 30, 22, 5, 0}},
      {gameserver::LoginFailure::Hours(15, 1, 2, 3, 4), Raw{1, 2, 3, 4, 0}},
      {gameserver::LoginFailure::Area(12, "north"), Raw{'n', 'o', 'r', 't', 'h', 0}},
      {gameserver::LoginFailure::Area(17, "south"), Raw{'s', 'o', 'u', 't', 'h', 0}},
      {gameserver::LoginFailure::SignUpAddress("http://x/"), Raw{'h', 't', 't', 'p', ':', '/', '/', 'x', '/', 0}},
  };
  // Runs parallel to the cases above by index; a case added there needs its result here in the
  // same place.
  const uint8_t results[] = {5, 10, 15, 12, 17, 18};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Set anew for the same user in each round, replacing the failure of the round before.
    m_room->SetLoginFailure(10002, cases[i].failure);
    auto c = Connect();
    c->Send(RoomLogin(10002, kGame, kRoom, m_accounts->IssuedKey(10002).value()));
    ASSERT_TRUE(c->WaitFor(0x3101));
    const Raw r = c->MessagesOf(0x3101).at(0);
    ASSERT_EQ(r.size(), 189u);
    EXPECT_EQ(r[6], 0) << "scoring unit";
    EXPECT_EQ(r[7], results[i]);
    // Checks as many bytes as the case lists; what stands behind them up to 189 is not looked at.
    EXPECT_EQ(Raw(r.begin() + 8, r.begin() + 8 + static_cast<long>(cases[i].data.size())), cases[i].data) << i;
  }
  EXPECT_EQ(m_room->PlayerCount(), 0u);
}

TEST_F(RoomServerDoubleTest, PlayerListInPartsThenDeskListAndNewcomers) {
  // Small enough to cut records apart. Three virtual players and the entrant make 4 x 105 = 420
  // bytes, sent as 200, 200 and 20; with 8 bytes in front of each part the messages are 208, 208
  // and 28 long. The first cut falls 95 bytes into the second record.
  m_config.partSize = 200;
  m_virtual = {{90001, "v1", 0, true}, {90002, "v2", 1, true}, {90003, "v3", 2, false}};
  StartRoom();
  auto a = Enter(10001);
  const auto all = a->Messages();
  ASSERT_EQ(all.size(), 5u);
  const uint16_t ids[] = {0x3101, 0x3103, 0x3103, 0x3103, 0x3104};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(gameserver_test::IdOf(all[i]), ids[i]) << i;
  EXPECT_EQ(all[1].size(), 208u);
  EXPECT_EQ(all[2].size(), 208u);
  EXPECT_EQ(all[3].size(), 28u);
  // The number at offset 4 holds flags in its low two bits, 1 for the first part and 2 for the
  // last, and above them the total length, given in the first part only: 1 | (420 << 2) = 1681.
  EXPECT_EQ(Rd(all[1], 4, 4), 1u | (420u << 2));
  EXPECT_EQ(Rd(all[2], 4, 4), 0u);
  EXPECT_EQ(Rd(all[3], 4, 4), 2u);
  // The parts have to be joined before they are compared, since a record may begin in one and end
  // in the next.
  Raw records;
  for (size_t i = 1; i <= 3; ++i) records.insert(records.end(), all[i].begin() + 8, all[i].end());
  // The virtual players come first, in the order they were added, and the entrant finds himself at
  // the end of his own list.
  Raw expected;
  for (const Raw& r : {Record(90001, "v1", 0, 1, 1, false), Record(90002, "v2", 1, 1, 1, false),
                       Record(90003, "v3", 2, 1, 0, false), Record(10001, "ann", 0x00FF, 0, 0, true)})
    expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(records, expected);
  // Two bytes per desk behind the 4-byte header: 4 + 2 x 3 = 10.
  EXPECT_EQ(all[4], (Raw{4 + 2 * 3, 0, 0x04, 0x31, 0, 0, 0, 0, 0, 0}));

  auto b = Enter(10002);
  ASSERT_TRUE(a->WaitFor(0x3101, 2));
  // Those already inside learn of a newcomer through the same 189-byte 0x3101 that answers a
  // login, so a client sees it once for himself and again for each later entrant.
  const Raw newcomer = a->MessagesOf(0x3101).at(1);
  ASSERT_EQ(newcomer.size(), 189u);
  EXPECT_EQ(Raw(newcomer.begin() + 8, newcomer.begin() + 113), Record(10002, "bee", 0x00FF, 0, 0, true));
  // 5 x 105 = 525 bytes, cut into 200, 200 and 125.
  EXPECT_EQ(b->MessagesOf(0x3103).size(), 3u) << "five records in 200-byte parts";
  EXPECT_EQ(Rd(b->MessagesOf(0x3103).at(0), 4, 4), 1u | (525u << 2));
  // Counts the three virtual players with the two real ones, whereas Entrants() below lists real
  // users alone.
  EXPECT_EQ(m_room->PlayerCount(), 5u);

  b->Disconnect();
  ASSERT_TRUE(a->WaitFor(0x3114));
  // The leaver's uin, low byte first: 12 27 is 0x2712, which is 10002.
  EXPECT_EQ(a->MessagesOf(0x3114).at(0), (Raw{8, 0, 0x14, 0x31, 0x12, 0x27, 0, 0}));
  EXPECT_EQ(m_room->Entrants(), std::vector<uint32_t>{10001});
}

TEST_F(RoomServerDoubleTest, ALoginOverANewConnectionReplacesTheOldOne) {
  StartRoom();
  auto a = Enter(10001);
  auto b = Enter(10002);
  // The same key opens the room a second time; a login does not use it up.
  auto again = Enter(10002);
  EXPECT_EQ(again->MessagesOf(0x3101).at(0)[7], 0);
  EXPECT_TRUE(b->WaitClosed());
  // His own reply, then bee's first entry, then her second.
  ASSERT_TRUE(a->WaitFor(0x3101, 3));
  const auto seen = a->Messages();
  // A hears of the old one leaving before the new one comes.
  EXPECT_EQ(seen[seen.size() - 2], (Raw{8, 0, 0x14, 0x31, 0x12, 0x27, 0, 0}));
  EXPECT_EQ(gameserver_test::IdOf(seen.back()), 0x3101);
  EXPECT_EQ(m_room->Entrants(), (std::vector<uint32_t>{10001, 10002}));
  // The old connection's close takes nobody out of the room.
  const size_t before = a->Messages().size();
  ASSERT_EQ(m_room->Push(10001, Raw{4, 0, 0x18, 0x10}), 1u);
  ASSERT_TRUE(a->WaitFor(0x1018));
  EXPECT_EQ(a->Messages().size(), before + 1);
  EXPECT_EQ(m_room->PlayerCount(), 2u);

  // The same connection logging in twice is refused.
  again->Send(RoomLogin(10002, kGame, kRoom, m_accounts->IssuedKey(10002).value()));
  ASSERT_TRUE(again->WaitFor(0x3101, 2));
  // Result 4, and not a replacement: taking over a seat in the room is for a new connection, while
  // one that is already logged in stays as it is.
  EXPECT_EQ(again->MessagesOf(0x3101).at(1)[7], 4);
}

TEST_F(RoomServerDoubleTest, ASinglePartCarriesBothFlagsAndPrivateDesksHaveWideEntries) {
  m_config.privateDesk = 1;
  StartRoom();
  // Needs the running room, but must come before Enter(), because the lock shows in the desk list
  // sent at login.
  m_room->SetDeskPassword(1, "secret");
  auto a = Enter(10001);
  ASSERT_EQ(a->MessagesOf(0x3103).size(), 1u);
  // One record fits into a single part, which is then first and last at once: 1 | 2 = 3.
  EXPECT_EQ(Rd(a->MessagesOf(0x3103).at(0), 4, 4), 3u | (105u << 2));
  const Raw desks = a->MessagesOf(0x3104).at(0);
  ASSERT_EQ(desks.size(), 4u + 50u * 3u);
  // A private desk takes 50 bytes, with the lock in its second: 4 + 50 x 1 + 1 = 55 for desk 1,
  // and 5 for desk 0.
  EXPECT_EQ(desks[4 + 50 + 1], 1) << "desk 1 is locked";
  EXPECT_EQ(desks[4 + 1], 0);
}

TEST_F(RoomServerDoubleTest, AVirtualPlayerWearsHisFigure) {
  // Different numbers in the first four figure slots show that each lands in its own 4-byte field,
  // from offset 40 on. The rest of the record must stay as it is for a player without a figure.
  VirtualPlayer v{90001, "v1", 1, false};
  v.figure[0] = 5;
  v.figure[1] = 3;
  v.figure[2] = 9;
  v.figure[3] = 2;
  m_virtual = {v};
  StartRoom();
  auto a = Enter(10001);
  const Raw part = a->MessagesOf(0x3103).at(0);
  Raw expected = Record(90001, "v1", 1, 1, 0, false);
  Le(expected, 40, 5, 4);
  Le(expected, 44, 3, 4);
  Le(expected, 48, 9, 4);
  Le(expected, 52, 2, 4);
  EXPECT_EQ(Raw(part.begin() + 8, part.begin() + 113), expected);
}

TEST_F(RoomServerDoubleTest, ThreeReadyVirtualPlayersAndOneRealOneStartADesk) {
  // Chairs 0 to 2 of desk 0 are taken and ready, so the one real player on chair 3 completes the
  // desk, and his ready is what starts it.
  m_virtual = {{90001, "v1", 0, true}, {90002, "v2", 1, true}, {90003, "v3", 2, true}};
  StartRoom();
  auto a = Enter(10001);
  auto b = Enter(10002);
  a->Send(SitRequest(3, 1));
  ASSERT_TRUE(a->WaitFor(0x3105));
  ASSERT_TRUE(b->WaitFor(0x3105));
  // The sit notice: result at 4 and password flag at 5, both zero here, seated at 6, room chair at
  // 7, uin at 9. Everyone in the room gets the same bytes, seated or not.
  Raw sit = Msg(0x3105, 22);
  sit[6] = 1;
  Le(sit, 7, 3, 2);
  Le(sit, 9, 10001, 4);
  EXPECT_EQ(a->MessagesOf(0x3105).at(0), sit);
  EXPECT_EQ(b->MessagesOf(0x3105).at(0), sit);

  // Taken before the ready is sent, so that what reaches b because of it can be counted exactly.
  const size_t bBefore = b->Messages().size();
  a->Send(Msg(0x2106, 4));
  ASSERT_TRUE(a->WaitFor(0x3108));
  ASSERT_TRUE(b->WaitFor(0x3108));
  const auto seen = a->Messages();
  ASSERT_GE(seen.size(), 3u);
  // Counted from the end, because the desk state is the last of the three messages and has been
  // waited for: ready, start, state.
  const Raw& ready = seen[seen.size() - 3];
  const Raw& start = seen[seen.size() - 2];
  const Raw& state = seen[seen.size() - 1];
  EXPECT_EQ(ready, (Raw{8, 0, 0x06, 0x31, 0x11, 0x27, 0, 0}));
  ASSERT_EQ(gameserver_test::IdOf(start), 0x3102);
  EXPECT_EQ(Rd(start, 6, 2), 3u);
  // Desk number at 4, then the state: 2 once the game runs, 3 after EndGame() further down.
  EXPECT_EQ(state, (Raw{7, 0, 0x08, 0x31, 0, 2, 0}));
  const auto bSeen = b->Messages();
  ASSERT_EQ(bSeen.size(), bBefore + 2) << "the watcher-less neighbour gets ready and state, no start";
  EXPECT_EQ(bSeen[bBefore + 1], state);
  EXPECT_TRUE(b->MessagesOf(0x3102).empty());
  EXPECT_TRUE(m_room->DeskPlaying(0));

  // A second sit on chair 3: refused to the sitter alone.
  const size_t aBefore = a->Messages().size();
  b->Send(SitRequest(3, 1));
  ASSERT_TRUE(b->WaitFor(0x3105, 2));
  const Raw refused = b->MessagesOf(0x3105).at(1);
  // The refusal has the layout of a successful sit, with result 7 at offset 4 and the uin of the
  // one refused at 9, so a client must read the result before it seats anybody.
  EXPECT_EQ(refused[4], 7);
  EXPECT_EQ(Rd(refused, 9, 4), 10002u);
  // A marker behind anything the refusal might have sent A.
  ASSERT_EQ(m_room->Push(10001, Raw{4, 0, 0x18, 0x10}), 1u);
  ASSERT_TRUE(a->WaitFor(0x1018));
  EXPECT_EQ(a->Messages().size(), aBefore + 1);
  EXPECT_EQ(m_room->SeatOf(10002).first, 0x00FF);

  m_room->EndGame(0);
  ASSERT_TRUE(b->WaitFor(0x3108, 2));
  EXPECT_EQ(b->MessagesOf(0x3108).at(1), (Raw{7, 0, 0x08, 0x31, 0, 3, 0}));
  EXPECT_FALSE(m_room->DeskPlaying(0));

  a->Send(Msg(0x2107, 4));
  ASSERT_TRUE(b->WaitFor(0x3107));
  // The uin of the player who stood up and one zero byte after it. b gets this although he never
  // sat at the desk.
  EXPECT_EQ(b->MessagesOf(0x3107).at(0), (Raw{9, 0, 0x07, 0x31, 0x11, 0x27, 0, 0, 0}));
  EXPECT_EQ(m_room->SeatOf(10001).first, 0x00FF);
}

TEST_F(RoomServerDoubleTest, SitRefusalsGoToTheSitterAlone) {
  // Two ready players are enough here, so the virtual one on chair 4 and a on chair 5 set desk 1
  // playing before b tries his seats.
  m_config.startCount = 2;
  m_virtual = {{90001, "v1", 4, true}};  // desk 1, chair 0
  StartRoom();
  m_room->SetDeskPassword(0, "pw");
  auto a = Enter(10001);
  auto b = Enter(10002);
  a->Send(SitRequest(5, 1));
  ASSERT_TRUE(a->WaitFor(0x3105));
  a->Send(Msg(0x2106, 4));
  ASSERT_TRUE(a->WaitFor(0x3102));
  EXPECT_EQ(Rd(a->MessagesOf(0x3102).at(0), 6, 2), 5u);

  const std::string right = "pw", wrong = "px";
  // b stays without a chair through all six requests, as none succeeds, so each case starts from
  // the same state. Chair 12 is just past the last one, 3 x 4 - 1 = 11.
  const struct {
    Raw request;
    uint8_t result;
  } cases[] = {
      {SitRequest(6, 1), 9},            // desk 1 is playing
      {SitRequest(7, 0), 8},            // watching an empty chair
      {SitRequest(0, 1), 1},            // desk 0 is locked
      {SitRequest(0, 1, &wrong), 1},
      {SitRequest(4, 1), 7},            // the virtual player's chair
      {SitRequest(12, 1), 7},           // beyond the desks
  };
  size_t count = 0;
  for (const auto& k : cases) {
    b->Send(k.request);
    // b already holds one 0x3105, the notice that a sat down. The first refusal is therefore his
    // second, and the sixth his seventh.
    ASSERT_TRUE(b->WaitFor(0x3105, ++count + 1));
    EXPECT_EQ(b->MessagesOf(0x3105).back()[4], k.result) << Rd(k.request, 4, 2);
  }
  b->Send(SitRequest(0, 1, &right));
  // a has his own sit from before; the second he gets must be b's success.
  ASSERT_TRUE(a->WaitFor(0x3105, 2));
  // The success came after every refusal: none of them reached A.
  EXPECT_EQ(a->MessagesOf(0x3105).size(), 2u);
  EXPECT_EQ(a->MessagesOf(0x3105).back()[4], 0);
  EXPECT_EQ(a->MessagesOf(0x3105).back()[5], 1) << "the desk's password flag";
  // Watching the running desk is allowed, and a watcher gets the start of
  // the next game too.
  auto c = Enter(10003);
  // Chair 5 is taken by a, which is what makes watching it possible; the empty chair 7 was refused
  // above with result 8.
  c->Send(SitRequest(5, 0));
  ASSERT_TRUE(c->WaitFor(0x3105));
  EXPECT_EQ(c->MessagesOf(0x3105).at(0)[4], 0);
  EXPECT_EQ(c->MessagesOf(0x3105).at(0)[6], 0);
  m_room->EndGame(1);
  // After a game a has to declare himself ready again, while the virtual player on chair 4 needs
  // no new signal. The start that reaches the watcher names the chair he watches, 5.
  a->Send(Msg(0x2106, 4));
  ASSERT_TRUE(c->WaitFor(0x3102));
  EXPECT_EQ(Rd(c->MessagesOf(0x3102).at(0), 6, 2), 5u);
}

TEST_F(RoomServerDoubleTest, EchoProbesAreRecordedWithTheirAnswers) {
  StartRoom();
  auto a = Enter(10001);
  m_room->SendEcho(2);
  ASSERT_TRUE(a->WaitFor(0x3124));
  EXPECT_EQ(a->MessagesOf(0x3124).at(0), (Raw{4, 0, 0x24, 0x31}));
  a->Send(Msg(0x2124, 4));
  // The answer is noted on the server's side and nothing comes back to the client, so the test has
  // to poll the record.
  ASSERT_TRUE(WaitFor([&] { return !m_room->EchoAnswers().empty(); }));
  EXPECT_EQ(m_room->EchoAnswers().at(0), (std::pair<uint32_t, uint16_t>{10001, 0x2124}));
}

TEST_F(RoomServerDoubleTest, MatchEntryAndReviveAnswersAsScripted) {
  StartRoom();
  // 292 bytes plus the 8 in front of them make the 300-byte reply. The values count up and wrap
  // after 255, so a body that was shifted or cut short would not match.
  Raw body(292);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
  m_room->SetMatchEnterReply(0, body);
  m_room->SetReviveResult(10);
  // Both requests are the first message on a new connection, without a room login, and each is
  // answered under its own id plus 0x1000: 0x212E gives 0x312E and 0x2227 gives 0x3227.
  for (uint16_t request : {0x212E, 0x2227}) {
    RawGameClient c;
    ASSERT_TRUE(c.Connect(kRoomIp, m_room->Port()));
    Raw enter = Msg(request, 53);
    Le(enter, 4, 10001, 4);
    c.Send(enter);
    const uint16_t replyId = static_cast<uint16_t>(request + 0x1000);
    ASSERT_TRUE(c.WaitFor(replyId));
    Raw expected = Msg(replyId, 300);
    std::copy(body.begin(), body.end(), expected.begin() + 8);
    EXPECT_EQ(c.MessagesOf(replyId).at(0), expected);
  }
  // Unlike the entry requests, these two share one reply id, 0x3130; adding 0x1000 would be wrong
  // for 0x2228.
  for (uint16_t request : {0x2130, 0x2228}) {
    RawGameClient c;
    ASSERT_TRUE(c.Connect(kRoomIp, m_room->Port()));
    Raw revive = Msg(request, 40);
    Le(revive, 4, 10001, 4);
    c.Send(revive);
    ASSERT_TRUE(c.WaitFor(0x3130));
    EXPECT_EQ(c.MessagesOf(0x3130).at(0), (Raw{5, 0, 0x30, 0x31, 10}));
    // Reaches the client although he never sent a room login: the uin in the revive request is
    // enough to find his connection. The notice is 4 bytes of header, 4 of zero, 4 for the 18 and
    // "east" with its zero byte, 17 in all.
    m_room->PushMatchNotice(10001, 18, "east");
    ASSERT_TRUE(c.WaitFor(0x3212));
    EXPECT_EQ(c.MessagesOf(0x3212).at(0), (Raw{17, 0, 0x12, 0x32, 0, 0, 0, 0, 18, 0, 0, 0, 'e', 'a', 's', 't', 0}));
  }
}

TEST_F(RoomServerDoubleTest, RelayRowsReachTheDeskOrTheRoomAndMayStandTheSenderUp) {
  StartRoom();
  // A row added by a test decides over what the double does by itself: without one, 0x2111 goes
  // out with the speaker's uin, as the table game test below expects.
  m_room->AddRelay({0x2111, 0x3111, gameserver::RelayTarget::DeskWithoutSender, gameserver::RelayStamp::ChairInsert,
                    Raw{0xEE}, false});
  // The true at the end stands the sender up once the message is out. As the target includes the
  // sender, b still gets his own 0x3202 first.
  m_room->AddRelay({0x2202, 0x3202, gameserver::RelayTarget::DeskWithSender, gameserver::RelayStamp::ChairOverwrite,
                    {}, true});
  m_room->AddRelay({0x210A, 0x310A, gameserver::RelayTarget::Room, gameserver::RelayStamp::UinOverwrite, {}, false});
  auto a = Enter(10001);
  auto b = Enter(10002);
  auto c = Enter(10003);
  a->Send(SitRequest(5, 1));
  b->Send(SitRequest(6, 1));
  // c has no seat, but hears both sit notices; with them in, a and b are known to be seated before
  // the first message to the desk.
  ASSERT_TRUE(c->WaitFor(0x3105, 2));

  a->Send(Raw{6, 0, 0x11, 0x21, 'o', 'k'});
  ASSERT_TRUE(b->WaitFor(0x3111));
  // The sender's chair goes in behind the header as 4 bytes and the row's 0xEE at the end: 6 + 4 +
  // 1 = 11. It is the room chair, 5, and not the chair within the desk.
  EXPECT_EQ(b->MessagesOf(0x3111).at(0), (Raw{11, 0, 0x11, 0x31, 5, 0, 0, 0, 'o', 'k', 0xEE}));

  Raw exit = Msg(0x2202, 8);
  b->Send(exit);
  ASSERT_TRUE(a->WaitFor(0x3202));
  ASSERT_TRUE(b->WaitFor(0x3202));
  EXPECT_EQ(a->MessagesOf(0x3202).at(0), (Raw{8, 0, 0x02, 0x32, 6, 0, 0, 0}));
  ASSERT_TRUE(c->WaitFor(0x3107)) << "the sender stood up afterwards";
  EXPECT_EQ(Rd(c->MessagesOf(0x3107).at(0), 4, 4), 10002u);

  // Sent by c, who sits nowhere: a row for the room needs no desk, and it comes back to the sender
  // too. Bytes 4 to 7 are left zero for his uin to be written over.
  Raw chat = Msg(0x210A, 10);
  chat[8] = 'y';
  c->Send(chat);
  for (RawGameClient* x : {a.get(), b.get(), c.get()}) {
    ASSERT_TRUE(x->WaitFor(0x310A));
    Raw expected = Msg(0x310A, 10);
    Le(expected, 4, 10003, 4);
    expected[8] = 'y';
    EXPECT_EQ(x->MessagesOf(0x310A).at(0), expected);
  }
  // By now each client has received the later chat, so a desk message that had gone astray to one
  // of them would already be here.
  EXPECT_TRUE(c->MessagesOf(0x3111).empty());
  EXPECT_TRUE(a->MessagesOf(0x3111).empty());
  EXPECT_TRUE(c->MessagesOf(0x3202).empty());
}

TEST_F(RoomServerDoubleTest, DiceMoveReachesTheWholeDeskWithTheMoversChairInTheDesk) {
  // Four at one desk and one at another need two more users than SetUp() provides.
  for (auto [uin, nick] : {std::pair{10004u, "dan"}, {10005u, "eve"}}) {
    m_accounts->Add(Person(uin, nick));
    m_accounts->IssueKey(uin);
  }
  StartRoom();
  // Four players at desk 1 (room chairs 4 to 7), one at desk 0.
  auto other = Enter(10005);
  other->Send(SitRequest(0, 1));
  std::vector<std::unique_ptr<RawGameClient>> desk;
  // Seats 10001 to 10004 on chairs 4 to 7 in that order, so desk[i] is also the chair i within the
  // desk.
  for (uint32_t i = 0; i < 4; ++i) {
    desk.push_back(Enter(10001 + i));
    desk.back()->Send(SitRequest(static_cast<uint16_t>(4 + i), 1));
  }
  // The client at desk 0 was in the room before anyone sat, so he hears all five. The others came
  // in one after another and missed earlier sits, which is why one is asked of each below.
  ASSERT_TRUE(other->WaitFor(0x3105, 5));
  for (auto& c : desk) ASSERT_TRUE(c->WaitFor(0x3105));

  // The player in the desk's chair 2 throws a 5.
  desk[2]->Send(Raw{8, 0, 0x10, 0x23, 5, 0, 0, 0});
  for (auto& c : desk) {
    ASSERT_TRUE(c->WaitFor(0x3310));
    // The chair within the desk goes in front of the value, 4 bytes more than was sent: room chair
    // 6 is 6 % 4 = 2. The thrower gets the message as well.
    EXPECT_EQ(c->MessagesOf(0x3310).at(0), (Raw{12, 0, 0x10, 0x33, 2, 0, 0, 0, 5, 0, 0, 0}));
  }
  // The double answers in order on one thread: once a second move is back at
  // the desk, a copy of the first for the other desk would have gone out.
  desk[0]->Send(Raw{8, 0, 0x10, 0x23, 1, 0, 0, 0});
  ASSERT_TRUE(desk[0]->WaitFor(0x3310, 2));
  EXPECT_EQ(desk[0]->MessagesOf(0x3310).at(1), (Raw{12, 0, 0x10, 0x33, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(other->MessagesOf(0x3310).empty());
}

TEST_F(RoomServerDoubleTest, TableGameChatReadySignalsAndExitReachTheirPlayers) {
  // No relay rows are added: what follows is the double's own handling of these ids.
  StartRoom();
  // Two at desk 1 (room chairs 5 and 4), one at desk 0.
  auto a = Enter(10001);
  auto b = Enter(10002);
  auto c = Enter(10003);
  a->Send(SitRequest(5, 1));
  b->Send(SitRequest(4, 1));
  c->Send(SitRequest(0, 1));
  // All three entered before the first sit, so each of them must hear three notices. After that
  // the seats are settled for the messages below.
  ASSERT_TRUE(c->WaitFor(0x3105, 3));
  ASSERT_TRUE(a->WaitFor(0x3105, 3));
  ASSERT_TRUE(b->WaitFor(0x3105, 3));

  // Chat: to the others at the desk, the speaker's uin before the text.
  a->Send(Raw{9, 0, 0x11, 0x21, 'h', 'i', ' ', '5', '%'});
  ASSERT_TRUE(b->WaitFor(0x3111));
  EXPECT_EQ(b->MessagesOf(0x3111).at(0), (Raw{13, 0, 0x11, 0x31, 0x11, 0x27, 0, 0, 'h', 'i', ' ', '5', '%'}));

  // Ready: to the whole desk, with the chair in the desk (room chair 5: 1).
  a->Send(Raw{4, 0, 0x01, 0x22});
  for (RawGameClient* x : {a.get(), b.get()}) {
    ASSERT_TRUE(x->WaitFor(0x3201));
    EXPECT_EQ(x->MessagesOf(0x3201).at(0), (Raw{8, 0, 0x01, 0x32, 1, 0, 0, 0}));
  }

  // A signal for b: to him alone, with the sender's uin in its place.
  a->Send(Raw{15, 0, 0x03, 0x22, 0x12, 0x27, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'});
  ASSERT_TRUE(b->WaitFor(0x3203));
  EXPECT_EQ(b->MessagesOf(0x3203).at(0), (Raw{15, 0, 0x03, 0x32, 0x11, 0x27, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'}));

  // b's game leaves: the room hears him stand up, once.
  b->Send(Raw{4, 0, 0x02, 0x22});
  for (RawGameClient* x : {a.get(), b.get(), c.get()}) {
    ASSERT_TRUE(x->WaitFor(0x3107));
    EXPECT_EQ(x->MessagesOf(0x3107).at(0), (Raw{9, 0, 0x07, 0x31, 0x12, 0x27, 0, 0, 0}));
  }
  EXPECT_EQ(m_room->SeatOf(10002), (std::pair<uint16_t, bool>{gameserver::kNoChair, false}));
  // Once a later ready is back, a second stand-up notice would be there too;
  // the desk is a alone now.
  a->Send(Raw{4, 0, 0x01, 0x22});
  ASSERT_TRUE(a->WaitFor(0x3201, 2));
  EXPECT_EQ(a->MessagesOf(0x3107).size(), 1u);
  EXPECT_EQ(b->MessagesOf(0x3201).size(), 1u);

  // Nothing of desk 1 reached desk 0, and nobody heard himself speak.
  for (uint16_t id : {0x3111, 0x3201, 0x3203}) EXPECT_TRUE(c->MessagesOf(id).empty()) << id;
  EXPECT_TRUE(a->MessagesOf(0x3111).empty());
  EXPECT_TRUE(a->MessagesOf(0x3203).empty());
}

}  // namespace
