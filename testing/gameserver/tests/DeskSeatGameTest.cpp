// Desk seats with real game hosts: the double hands each seat's desk state
// to a Jugaro of its own, in the seat's folder and with the seat's
// environment, as a lobby starts its game. One seat runs the sample dice
// game; the other runs the host's scripted mode, which logs the state it was
// handed and speaks a script on the desk connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/gameserver/tests/RawGameClient.h"

namespace {

using gameserver::DeskSeat;
using gameserver::RoomServerDouble;
using gameserver_test::Raw;
using gameserver_test::RawGameClient;
using gameserver_test::RoomLogin;
using gameserver_test::SitRequest;
using testing_support::WaitFor;

constexpr const char* kRoomIp = "127.0.182.2";
constexpr uint32_t kAnn = 10001;
constexpr uint32_t kBob = 20002;
constexpr uint32_t kCid = 20003;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DeskSeatGame, EachSeatsGameHostRunsInItsFolderWithItsEnvironmentAndEndsWithZeroWhenTheRoomStops) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string root = dir.path().toStdString();
  ASSERT_EQ(::mkdir((root + "/cid").c_str(), 0700), 0);
  std::ofstream(root + "/script") << "# a chat line, then the desk's ready notice\n"
                                     "09 00 11 21 68 69 20 35 25\n"
                                     "wait 3201\n";

  auto accounts = std::make_shared<gameserver::AccountStore>();
  gameserver::Account ann;
  ann.uin = kAnn;
  ann.nickname = ann.name = "ann";
  accounts->Add(ann);
  accounts->IssueKey(kAnn);
  gameserver::RoomConfig config;
  config.name = "roomA";
  config.desks = 2;
  config.chairs = 4;
  config.quickStart = 1;
  RoomServerDouble room(accounts, config);
  ASSERT_TRUE(room.Start(kRoomIp));

  DeskSeat bob;
  bob.player.uin = kBob;
  bob.player.nickname = "Bob";
  bob.player.chair = 0;
  bob.program = JUGARO_PROGRAM;
  bob.module = std::string(GAMEDICE_FOLDER) + "/GameDice/GameDice.dll";
  // The game reads its pictures relative to the program folder, as under a
  // lobby.
  bob.workDir = GAMEDICE_FOLDER;
  bob.env = {"QT_QPA_PLATFORM=offscreen", "TALVO_DATA_ROOT=" + root};
  ASSERT_TRUE(room.SeatDeskPlayer(bob));

  DeskSeat cid;
  cid.player.uin = kCid;
  cid.player.nickname = "Cid";
  cid.player.chair = 1;
  cid.configPath = "Games/Dice/Dice.ini";
  cid.program = JUGARO_PROGRAM;
  cid.workDir = root + "/cid";
  // A log named relatively lands in his own folder.
  cid.env = {"JUGARO_SCRIPT=" + root + "/script", "JUGARO_LOG=jugaro.log"};
  ASSERT_TRUE(room.SeatDeskPlayer(cid));

  ASSERT_GT(room.DeskSeatPid(kBob), 0);
  ASSERT_GT(room.DeskSeatPid(kCid), 0);
  EXPECT_NE(room.DeskSeatPid(kBob), room.DeskSeatPid(kCid));
  EXPECT_TRUE(WaitFor([&] { return room.DeskSeatConnected(kBob); }, 60000));
  EXPECT_TRUE(WaitFor([&] { return room.DeskSeatConnected(kCid); }, 30000));

  // Cid's host read his state: his uin, the configuration, his desk port.
  const std::string log = root + "/cid/jugaro.log";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("connected") != std::string::npos; }));
  const std::string state = ReadFile(log);
  EXPECT_NE(state.find("uin=20003"), std::string::npos) << state;
  EXPECT_NE(state.find("config=Games/Dice/Dice.ini"), std::string::npos) << state;
  EXPECT_NE(state.find("port=" + std::to_string(room.DeskSeatPort(kCid))), std::string::npos) << state;
  // His chat went out as his room connection's.
  ASSERT_TRUE(WaitFor([&] { return !room.FramesOf(0x2111).empty(); }));
  EXPECT_EQ(room.FramesOf(0x2111).at(0).uin, kCid);
  EXPECT_EQ(room.FramesOf(0x2111).at(0).bytes, (Raw{9, 0, 0x11, 0x21, 'h', 'i', ' ', '5', '%'}));

  // A real player's ready at the desk reaches both games.
  RawGameClient annRoom;
  ASSERT_TRUE(annRoom.Connect(kRoomIp, room.Port()));
  annRoom.Send(RoomLogin(kAnn, config.gameId, config.roomId, *accounts->IssuedKey(kAnn)));
  ASSERT_TRUE(annRoom.WaitFor(0x3104));
  annRoom.Send(SitRequest(3, 1));
  ASSERT_TRUE(annRoom.WaitFor(0x3105));
  annRoom.Send(Raw{4, 0, 0x01, 0x22});
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("recv 1 0800013203000000") != std::string::npos; }))
      << ReadFile(log);

  EXPECT_EQ(room.DeskSeatExit(kBob), std::nullopt);
  room.Stop();
  EXPECT_TRUE(WaitFor([&] { return room.DeskSeatExit(kBob).has_value(); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return room.DeskSeatExit(kCid).has_value(); }, 10000));
  EXPECT_EQ(room.DeskSeatExit(kBob), 0);
  EXPECT_EQ(room.DeskSeatExit(kCid), 0) << ReadFile(log);
}

}  // namespace
