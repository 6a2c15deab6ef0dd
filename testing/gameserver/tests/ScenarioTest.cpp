// Scenario files: what a file names becomes accounts, rooms, virtual players
// and scripted replies; bad files are refused with a reason.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "testing/gameserver/Scenario.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/gameserver/tests/RawGameClient.h"

namespace {

using gameserver::LoadScenario;
using gameserver::Scenario;
using gameserver_test::Raw;

// Two keys are left out on purpose: Account.1 has no Nickname, and Reply.2 has no Server. The
// number in a heading is an identity rather than a position, so Room=4 in the player and Server=4
// in the first reply both point at [Room.4], although it is the only room.
const char* const kGood =
    "[Main]\n"
    "Address=127.0.0.162\n"
    "Port=0\n"
    "[Account.1]\n"
    "Uin=10001\n"
    "Password=0123456789abcdef0123456789abcdef\n"
    "Name=ann\n"
    "Kind=2\n"
    "Silver=-7\n"
    "Points=-3\n"
    "LoginKey=0x1234\n"
    "Results=10, 10\n"
    "Settings=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e\n"
    "[Room.4]\n"
    "Address=127.0.0.2\n"
    "GameId=9\n"
    "RoomId=2\n"
    "Name=hall\n"
    "Chairs=4\n"
    "Desks=2\n"
    "MatchId=77\n"
    "PartSize=200\n"
    "SecondAddress=127.0.0.3\n"
    "[Player.1]\n"
    "Room=4\n"
    "Uin=90001\n"
    "Nickname=bot\n"
    "Chair=2\n"
    "Ready=1\n"
    "[Reply.1]\n"
    "Server=4\n"
    "Request=0x2133\n"
    "Reply=0x3133\n"
    "Body=01 02 03\n"
    "[Reply.2]\n"
    "Request=0x0016\n"
    "Reply=0x1016\n"
    "Body=ff\n";

class ScenarioTest : public ::testing::Test {
 protected:
  // Every call takes a new number, so one test can write many files without overwriting an earlier
  // one. The stream is a temporary that is closed at the end of its statement, so the text is on
  // disk before the path reaches LoadScenario.
  std::string Write(const std::string& text) {
    const std::string path = m_dir.path().toStdString() + "/scenario" + std::to_string(m_files++) + ".ini";
    std::ofstream(path) << text;
    return path;
  }
  // Removes the folder and the files in it when the fixture of the test ends.
  QTemporaryDir m_dir;
  int m_files = 0;
};

TEST_F(ScenarioTest, AFileNamesAccountsRoomsPlayersAndReplies) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(LoadScenario(Write(kGood), s, error)) << error;
  EXPECT_EQ(s.mainAddress, "127.0.0.162");
  EXPECT_EQ(s.mainPort, 0);
  ASSERT_EQ(s.accounts.size(), 1u);
  const gameserver::Account& a = s.accounts[0];
  EXPECT_EQ(a.uin, 10001u);
  EXPECT_EQ(a.password, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(a.nickname, "ann") << "the name stands in for a missing nickname";
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.silver, -7);
  EXPECT_EQ(a.points, -3);
  EXPECT_EQ(a.loginKey, 0x1234u);
  EXPECT_EQ(a.scriptedResults, (std::deque<uint8_t>{10, 10}));
  // The Settings line holds 62 hex digits, 00 to 1e, which make 31 bytes; index 30 is therefore
  // the last one, and checking it shows that the whole text was read.
  EXPECT_EQ(a.settings[30], 0x1E);
  ASSERT_EQ(s.rooms.size(), 1u);
  const gameserver::ScenarioRoom& r = s.rooms[0];
  // The 4 comes from the heading; the room's index in the list is 0.
  EXPECT_EQ(r.number, 4);
  EXPECT_EQ(r.config.gameId, 9);
  EXPECT_EQ(r.config.roomId, 2);
  EXPECT_EQ(r.config.name, "hall");
  EXPECT_EQ(r.config.matchId, 77u);
  EXPECT_EQ(r.config.partSize, 200u);
  EXPECT_EQ(r.config.secondAddress, 0x7F000003u);
  ASSERT_EQ(r.players.size(), 1u);
  EXPECT_EQ(r.players[0].uin, 90001u);
  EXPECT_EQ(r.players[0].chair, 2);
  EXPECT_TRUE(r.players[0].ready);
  ASSERT_EQ(s.replies.size(), 2u);
  EXPECT_EQ(s.replies[0].server, 4);
  EXPECT_EQ(s.replies[0].body, (Raw{1, 2, 3}));
  // A reply without a Server key gets -1 and belongs to the main server, as the next test shows by
  // asking that server for it.
  EXPECT_EQ(s.replies[1].server, -1);
}

TEST_F(ScenarioTest, TheServersOfAScenarioRunWithTheirScriptedReplies) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(LoadScenario(Write(kGood), s, error)) << error;
  gameserver::GameServers servers;
  // The file asks for port 0, so the port in use is known only after Start; the clients below read
  // addresses and ports back from the running servers.
  ASSERT_TRUE(servers.Start(s, error)) << error;
  ASSERT_EQ(servers.Rooms().size(), 1u);
  gameserver_test::RawGameClient main;
  ASSERT_TRUE(main.Connect(servers.Main().Address(), servers.Main().Port()));
  main.Send(gameserver_test::Msg(0x0016, 8));
  ASSERT_TRUE(main.WaitFor(0x1016));
  // The message starts with its own total length, low byte first, then the id in the same order,
  // then the body: 2 + 2 + 1 = 5, 0x1016 as 16 10, and the scripted ff.
  EXPECT_EQ(main.MessagesOf(0x1016).at(0), (Raw{5, 0, 0x16, 0x10, 0xFF}));
  gameserver_test::RawGameClient room;
  ASSERT_TRUE(room.Connect(servers.Rooms()[0]->Address(), servers.Rooms()[0]->Port()));
  room.Send(gameserver_test::Msg(0x2133, 4));
  ASSERT_TRUE(room.WaitFor(0x3133));
  // The same layout with a body of three bytes: 2 + 2 + 3 = 7.
  EXPECT_EQ(room.MessagesOf(0x3133).at(0), (Raw{7, 0, 0x33, 0x31, 1, 2, 3}));
  EXPECT_EQ(servers.Rooms()[0]->PlayerCount(), 1u) << "the virtual player";
}

TEST_F(ScenarioTest, BadFilesAreRefusedWithAReason) {
  // Each reason is a fragment that the error must contain, not the full message. The texts cover
  // missing sections, unreadable values, values out of range (0x10000 is one more than 16 bits
  // hold) and references to rooms that the file does not define.
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"[Account.1]\nUin=1\n", "no [Main]"},
      {"[Main]\nAddress=10.0.0.1\n", "Address in [Main]"},
      {"[Main]\n[Account.1]\nUin=abc\n", "Uin in [Account.1]"},
      {"[Main]\n[Account.1]\nUin=1\nSettings=0102\n", "Settings"},
      {"[Main]\n[Account.1]\nUin=1\nResults=10,x\n", "Results"},
      {"[Main]\n[Room.1]\nChairs=7\n", "Chairs in [Room.1]"},
      {"[Main]\n[Room.1]\n[Player.1]\nRoom=2\nUin=5\n", "Room in [Player.1]"},
      {"[Main]\n[Reply.1]\nServer=3\nRequest=1\nReply=2\n", "room 3"},
      {"[Main]\n[Reply.1]\nRequest=1\nReply=2\nBody=0g\n", "Body"},
      {"[Main]\n[Push.1]\nServer=2\nId=0x3111\n", "room 2"},
      {"[Main]\n[Push.1]\nBody=00\n", "Id in [Push.1]"},
      {"[Main]\n[Push.1]\nId=0x10000\n", "Id in [Push.1]"},
  };
  // Scenario and error are new for each text, so nothing left by one case can satisfy the next,
  // and the EXPECT checks let the remaining cases run after a failure.
  for (const auto& k : cases) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(LoadScenario(Write(k.text), s, error)) << k.text;
    EXPECT_NE(error.find(k.reason), std::string::npos) << k.text << " -> " << error;
  }
}

// The lobby's main road: game 1's room of ten four-chair desks, listed with
// the dice module's version and no quick start, three ready players on
// chairs 1-3 of desk 0, 10001 and 10002 with the digests of "demo1" and
// "demo2", and the table text of chair 1's player to push.
TEST_F(ScenarioTest, TheDiceRoomScenarioSeatsThreeReadyPlayersBesideAFreeChairZero) {
  Scenario s;
  std::string error;
  ASSERT_TRUE(LoadScenario(DICE_ROOM_SCENARIO, s, error)) << error;
  EXPECT_EQ(s.mainPort, 5100);
  ASSERT_EQ(s.accounts.size(), 2u);
  EXPECT_EQ(s.accounts[0].uin, 10001u);
  EXPECT_EQ(s.accounts[0].password, "e36afde0ea1260220f030d835d31f043");
  EXPECT_EQ(s.accounts[1].uin, 10002u);
  EXPECT_EQ(s.accounts[1].password, "10d5afec328498d75c2632713dd3c2c4");
  ASSERT_EQ(s.rooms.size(), 1u);
  const gameserver::RoomConfig& c = s.rooms[0].config;
  EXPECT_EQ(c.gameId, 1);
  EXPECT_EQ(c.desks, 10);
  EXPECT_EQ(c.chairs, 4);
  EXPECT_EQ(c.quickStart, 0u);
  EXPECT_NE(c.listKind, 0);
  EXPECT_EQ(c.requiredVersion, 1);
  EXPECT_EQ(c.startCount, 0);
  ASSERT_EQ(s.rooms[0].players.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The order of the players counts: index 0 must sit on chair 1, index 1 on chair 2 and index 2
    // on chair 3, which leaves chair 0 free.
    EXPECT_EQ(s.rooms[0].players[i].chair, i + 1);
    EXPECT_TRUE(s.rooms[0].players[i].ready);
  }
  ASSERT_EQ(s.pushes.size(), 1u);
  EXPECT_EQ(s.pushes[0].id, 0x3111);
  EXPECT_EQ(s.pushes[0].uin, 10001u);
  // The pushed body starts with the uin of the player on chair 1, so changing that player's Uin in
  // the scenario means changing the body of the push as well.
  EXPECT_EQ(gameserver::GetU32(s.pushes[0].body, 0), s.rooms[0].players[0].uin);
  EXPECT_EQ(s.pushes[0].body.back(), 0);
}

}  // namespace
