// Desk seats of the room-server double: a named player seated with a game of
// his own, the double acting as his lobby. The game here is a raw client on
// the seat's desk port; the room's side is raw clients logged in as real
// players. Every expected message and the desk state are built by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/gameserver/tests/RawGameClient.h"

namespace {

using gameserver::AccountStore;
using gameserver::DeskSeat;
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

constexpr const char* kRoomIp = "127.0.182.1";
constexpr uint8_t kGame = 3;
constexpr uint8_t kRoom = 4;
constexpr uint32_t kAnn = 10001;
constexpr uint32_t kCat = 10003;
constexpr uint32_t kBob = 20002;

gameserver::Account Person(uint32_t uin, const std::string& nick) {
  gameserver::Account a;
  a.uin = uin;
  a.name = nick;
  a.nickname = nick;
  a.silver = 5000;
  a.experience = 360;
  a.wins = 4;
  return a;
}

// A player record as the game reads it (107 bytes): names of 13 bytes, the
// rest two bytes further on than in the room's record.
Raw GameRecord(uint32_t uin, const std::string& nick, uint16_t chair, uint8_t seated, uint8_t ready, bool full,
               uint32_t figure0 = 0) {
  Raw r(107, 0);
  Le(r, 0, uin, 4);
  gameserver_test::Text(r, 4, nick);
  gameserver_test::Text(r, 17, nick);
  if (full) {
    Le(r, 34, 5000, 8);
    Le(r, 66, 360, 4);
    Le(r, 82, 4, 4);
  }
  Le(r, 42, figure0, 4);
  r[98] = ready;
  Le(r, 100, chair, 2);
  r[102] = seated;
  return r;
}

void Append(Raw& to, const Raw& what) { to.insert(to.end(), what.begin(), what.end()); }
void AppendLe(Raw& to, uint64_t v, int width) { Le(to, to.size(), v, width); }

Raw Bytes(const std::string& s) { return Raw(s.begin(), s.end()); }

class DeskSeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [uin, nick] : {std::pair{kAnn, "ann"}, {kCat, "cat"}}) {
      m_accounts->Add(Person(uin, nick));
      m_accounts->IssueKey(uin);
    }
    m_config.gameId = kGame;
    m_config.roomId = kRoom;
    m_config.name = "roomA";
    m_config.desks = 3;
    m_config.chairs = 4;
    m_config.quickStart = 1;
    m_config.scoringUnit = 1;
  }
  void StartRoom() {
    m_room = std::make_unique<RoomServerDouble>(m_accounts, m_config);
    ASSERT_TRUE(m_room->Start(kRoomIp));
  }
  // Logged in to the room, with the desk list received.
  std::unique_ptr<RawGameClient> Enter(uint32_t uin) {
    auto c = std::make_unique<RawGameClient>();
    EXPECT_TRUE(c->Connect(kRoomIp, m_room->Port()));
    c->Send(RoomLogin(uin, kGame, kRoom, m_accounts->IssuedKey(uin).value_or(0)));
    EXPECT_TRUE(c->WaitFor(0x3104)) << uin;
    return c;
  }
  static DeskSeat Seat(uint32_t uin, const std::string& nick, uint16_t chair) {
    DeskSeat s;
    s.player.uin = uin;
    s.player.nickname = nick;
    s.player.chair = chair;
    return s;
  }
  // A raw game on the seat's desk port, connected.
  std::unique_ptr<RawGameClient> Game(uint32_t uin) {
    auto g = std::make_unique<RawGameClient>();
    EXPECT_TRUE(g->Connect("127.0.0.1", m_room->DeskSeatPort(uin)));
    EXPECT_TRUE(WaitFor([&] { return m_room->DeskSeatConnected(uin); }));
    return g;
  }

  std::shared_ptr<AccountStore> m_accounts = std::make_shared<AccountStore>();
  RoomConfig m_config;
  std::unique_ptr<RoomServerDouble> m_room;
};

TEST_F(DeskSeatTest, HisDeskStateHoldsTheRoomHisRecordAndTheDesksPlayersSeatedSoFar) {
  StartRoom();
  // Ann sits at desk 1 chair 1 (room chair 5), Cat watches chair 1 there.
  auto ann = Enter(kAnn);
  auto cat = Enter(kCat);
  ann->Send(SitRequest(5, 1));
  ASSERT_TRUE(cat->WaitFor(0x3105));
  cat->Send(SitRequest(5, 0));
  ASSERT_TRUE(ann->WaitFor(0x3105, 2));
  DeskSeat bob = Seat(kBob, "bob", 4);
  bob.player.figure[0] = 0x77;
  bob.configPath = "Games/Dice/Dice.ini";
  ASSERT_TRUE(m_room->SeatDeskPlayer(bob));

  Raw want;
  AppendLe(want, static_cast<uint32_t>(::getpid()), 4);
  AppendLe(want, 0, 4);
  Append(want, {kGame, kRoom, 1});
  AppendLe(want, 1, 4);  // quick start
  AppendLe(want, 0, 4);  // big desk
  want.push_back(0);     // match room
  AppendLe(want, 0, 4);  // special desk
  want.push_back(0);     // room kind
  AppendLe(want, 0, 4);  // login extra
  Raw name = Bytes("roomA");
  name.resize(40, 0);
  Append(want, name);
  AppendLe(want, 19, 4);
  Append(want, Bytes("Games/Dice/Dice.ini"));
  AppendLe(want, m_room->DeskSeatPort(kBob), 4);
  AppendLe(want, 1, 4);  // desk
  AppendLe(want, 4, 4);  // chairs
  AppendLe(want, 0, 4);  // private desk
  AppendLe(want, 0, 4);  // minimum rounds
  Append(want, GameRecord(kBob, "bob", 4, 1, 0, false, 0x77));
  // Chair 0: Bob; chair 1: Ann with Cat watching; chairs 2 and 3 empty.
  AppendLe(want, 1, 4);
  Append(want, GameRecord(kBob, "bob", 4, 1, 0, false, 0x77));
  AppendLe(want, 0, 8);
  AppendLe(want, 0, 4);
  AppendLe(want, 1, 4);
  Append(want, GameRecord(kAnn, "ann", 5, 1, 0, true));
  AppendLe(want, 0, 8);
  AppendLe(want, 1, 4);
  Append(want, GameRecord(kCat, "cat", 5, 0, 0, true));
  AppendLe(want, 0, 8);
  for (int c = 2; c < 4; ++c) {
    AppendLe(want, 0, 4);
    AppendLe(want, 0, 4);
  }
  AppendLe(want, 3, 4);  // the desk's players, counted only in a room without big desks
  EXPECT_EQ(Bytes(m_room->DeskSeatState(kBob)), want);
}

TEST_F(DeskSeatTest, TheRoomMeetsHimAsAPlayerAndHisDeskAndGameTalkBothWays) {
  StartRoom();
  auto ann = Enter(kAnn);
  ann->Send(SitRequest(5, 1));
  ASSERT_TRUE(ann->WaitFor(0x3105));
  ASSERT_TRUE(m_room->SeatDeskPlayer(Seat(kBob, "bob", 4)));

  // Ann saw him enter (his record, at no desk yet) and sit down at chair 4.
  ASSERT_TRUE(ann->WaitFor(0x3105, 2));
  std::vector<Raw> acks = ann->MessagesOf(0x3101);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(Rd(acks[1], 8, 4), kBob);
  EXPECT_EQ(std::string(acks[1].begin() + 24, acks[1].begin() + 27), "bob");
  EXPECT_EQ(acks[1][8 + 96], 0) << "listed with ready 0";
  Raw sit = Msg(0x3105, 22);
  sit[6] = 1;
  Le(sit, 7, 4, 2);
  Le(sit, 9, kBob, 4);
  EXPECT_EQ(ann->MessagesOf(0x3105).at(1), sit);
  EXPECT_EQ(m_room->SeatOf(kBob), (std::pair<uint16_t, bool>{4, true}));

  auto game = Game(kBob);
  // His game's chat and ready go out as his room connection's.
  const Raw chat{9, 0, 0x11, 0x21, 'h', 'i', ' ', '5', '%'};
  ASSERT_TRUE(game->Send(chat));
  ASSERT_TRUE(ann->WaitFor(0x3111));
  EXPECT_EQ(ann->MessagesOf(0x3111).at(0), (Raw{13, 0, 0x11, 0x31, 0x22, 0x4E, 0, 0, 'h', 'i', ' ', '5', '%'}));
  const std::vector<gameserver::Frame> said = m_room->FramesOf(0x2111);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].uin, kBob);
  EXPECT_EQ(said[0].bytes, chat);
  ASSERT_TRUE(game->Send(Raw{4, 0, 0x01, 0x22}));
  ASSERT_TRUE(ann->WaitFor(0x3201));
  EXPECT_EQ(ann->MessagesOf(0x3201).at(0), (Raw{8, 0, 0x01, 0x32, 0, 0, 0, 0}));
  ASSERT_TRUE(game->WaitFor(0x3201));
  EXPECT_EQ(game->MessagesOf(0x3201).at(0), (Raw{8, 0, 0x01, 0x32, 0, 0, 0, 0}));

  // What Ann's game sends to the desk reaches his game as the room sent it.
  ann->Send(Raw{7, 0, 0x11, 0x21, 'y', 'o', '!'});
  ann->Send(Raw{4, 0, 0x01, 0x22});
  ann->Send(Raw{8, 0, 0x10, 0x23, 6, 0, 0, 0});
  ann->Send(Raw{13, 0, 0x03, 0x22, 0x22, 0x4E, 0, 0, 'a', 'b', 'c', 'd', 'e'});
  ASSERT_TRUE(game->WaitFor(0x3203));
  EXPECT_EQ(game->MessagesOf(0x3111).at(0), (Raw{11, 0, 0x11, 0x31, 0x11, 0x27, 0, 0, 'y', 'o', '!'}));
  EXPECT_EQ(game->MessagesOf(0x3201).at(1), (Raw{8, 0, 0x01, 0x32, 1, 0, 0, 0}));
  EXPECT_EQ(game->MessagesOf(0x3310).at(0), (Raw{12, 0, 0x10, 0x33, 1, 0, 0, 0, 6, 0, 0, 0}));
  EXPECT_EQ(game->MessagesOf(0x3203).at(0),
            (Raw{13, 0, 0x03, 0x32, 0x11, 0x27, 0, 0, 'a', 'b', 'c', 'd', 'e'}));

  // Cat comes to the desk: his game hears the lobby's long sit notice with
  // Cat's record, and his stand-up as the short one; what the lobby keeps to
  // itself (logins, lists, the room's ready and seat notices) never arrives.
  auto cat = Enter(kCat);
  cat->Send(SitRequest(6, 1));
  ASSERT_TRUE(game->WaitFor(0x3105));
  Raw longSit = Msg(0x3105, 128);
  longSit[6] = 1;
  Le(longSit, 7, 2, 2);
  Le(longSit, 9, kCat, 4);
  const Raw catRecord = GameRecord(kCat, "cat", 6, 1, 0, true);
  std::copy(catRecord.begin(), catRecord.end(), longSit.begin() + 21);
  EXPECT_EQ(game->MessagesOf(0x3105).at(0), longSit);
  cat->Send(Raw{4, 0, 0x07, 0x21});
  ASSERT_TRUE(game->WaitFor(0x3107));
  EXPECT_EQ(game->MessagesOf(0x3107).at(0), (Raw{9, 0, 0x07, 0x31, 0x13, 0x27, 0, 0, 0}));
  ann->Send(Raw{4, 0, 0x06, 0x21});
  ASSERT_TRUE(ann->WaitFor(0x3106));
  for (uint16_t id : {0x3101, 0x3103, 0x3104, 0x3106}) EXPECT_TRUE(game->MessagesOf(id).empty()) << std::hex << id;
  EXPECT_FALSE(game->Closed()) << "a quick-start desk's game outlives another's stand-up";

  // His game's exit stands him up: the room hears it once, his game's
  // connection ends as the lobby's desk server ends.
  ASSERT_TRUE(game->Send(Raw{4, 0, 0x02, 0x22}));
  ASSERT_TRUE(ann->WaitFor(0x3107, 2));
  EXPECT_EQ(ann->MessagesOf(0x3107).at(1), (Raw{9, 0, 0x07, 0x31, 0x22, 0x4E, 0, 0, 0}));
  EXPECT_EQ(m_room->SeatOf(kBob), (std::pair<uint16_t, bool>{gameserver::kNoChair, false}));
  EXPECT_TRUE(game->WaitClosed());
  EXPECT_EQ(m_room->FramesOf(0x2202).size(), 1u);
}

TEST_F(DeskSeatTest, StoppingTheRoomClosesHisGamesConnection) {
  StartRoom();
  ASSERT_TRUE(m_room->SeatDeskPlayer(Seat(kBob, "bob", 0)));
  auto game = Game(kBob);
  EXPECT_FALSE(game->Closed());
  m_room->Stop();
  EXPECT_TRUE(game->WaitClosed());
  EXPECT_EQ(m_room->DeskSeatExit(kBob), std::nullopt) << "no game host was started";
  EXPECT_EQ(m_room->DeskSeatPid(kBob), 0);
}

}  // namespace
