// The gameserverd program with a scenario file, driven by a raw client:
// the login (a scripted repeat, then success), the room list with the room
// server's printed port, the room login and its player list; one printed line
// per message; and the program's own end when idle.
#include <gtest/gtest.h>

#include <signal.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "testing/common/ChildProgram.h"
#include "testing/gameserver/tests/HandBytes.h"
#include "testing/gameserver/tests/RawGameClient.h"

namespace {

using gameserver_test::Raw;
using gameserver_test::RawGameClient;
using gameserver_test::Rd;
using testing_support::ChildProgram;

// The scenario gives no port, so the main server takes the fixed 5100; a loopback address of its
// own keeps that from clashing with servers on other 127.0.0.N addresses.
constexpr const char* kMainIp = "127.0.0.163";
const std::string kDigest = "00112233445566778899aabbccddeeff";

TEST(GameServerDaemon, RunsTheLoginAndRoomRoadOfItsScenarioAndEndsWhenIdle) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/scenario.ini";
  // Results=10 makes the first login answer 10 and later ones succeed. The room has no Port, so
  // the system picks one. Push.2 names neither Server nor Uin, which means every user of the main
  // server.
  std::ofstream(path) << "[Main]\nAddress=" << kMainIp
                      << "\n"
                         "[Account.1]\nUin=10001\nPassword="
                      << kDigest
                      << "\nName=ann\nLoginKey=4242\nResults=10\n"
                         "[Room.1]\nAddress=127.0.0.2\nGameId=5\nRoomId=6\nName=hall\nDesks=2\nChairs=4\nPartSize=200\n"
                         "[Player.1]\nRoom=1\nUin=90001\nNickname=v1\nChair=0\nReady=1\n"
                         "[Player.2]\nRoom=1\nUin=90002\nNickname=v2\nChair=1\nReady=1\n"
                         "[Player.3]\nRoom=1\nUin=90003\nNickname=v3\nChair=2\nReady=1\n"
                         "[Push.1]\nServer=1\nUin=10001\nId=0x3111\nBody=925F01006800\n"
                         "[Push.2]\nId=0x1999\n";
  // The idle time must outlast each pause between the steps below, or the program ends in
  // mid-test; the last check then has to wait it out.
  ChildProgram server("gameserverd", {"--scenario", QString::fromStdString(path), "--idle", "5"});
  ASSERT_TRUE(server.Started());
  ASSERT_TRUE(server.Printed(std::string("gameserverd main listening on ") + kMainIp + ":5100")) << server.Output();
  ASSERT_TRUE(server.Printed("gameserverd room 1 listening on 127.0.0.2:"));
  // The program prints the room lines before the main server's, so this line has already arrived.
  // The port is what follows its last colon.
  std::string roomLine;
  for (const std::string& l : server.Lines())
    if (l.rfind("gameserverd room 1 ", 0) == 0) roomLine = l;
  const uint16_t printedPort = static_cast<uint16_t>(std::stoi(roomLine.substr(roomLine.rfind(':') + 1)));

  {
    RawGameClient first;
    ASSERT_TRUE(first.Connect(kMainIp, 5100));
    first.Send(gameserver_test::MainLogin(10001, kDigest));
    ASSERT_TRUE(first.WaitFor(0x1002));
    EXPECT_EQ(first.MessagesOf(0x1002).at(0)[8], 10);
  }
  RawGameClient lobby;
  ASSERT_TRUE(lobby.Connect(kMainIp, 5100));
  lobby.Send(gameserver_test::MainLogin(10001, kDigest));
  ASSERT_TRUE(lobby.WaitFor(0x1401));
  const Raw ack = lobby.MessagesOf(0x1002).at(0);
  EXPECT_EQ(ack[8], 0);
  EXPECT_EQ(Rd(ack, 116, 4), 4242u);
  const Raw entry = lobby.MessagesOf(0x1004).at(0);
  // The port is in network byte order, high byte first, unlike the little-endian numbers that Rd
  // reads.
  const uint16_t port = static_cast<uint16_t>(entry[6] << 8 | entry[7]);
  EXPECT_EQ(port, printedPort);
  // Only the scenario's three virtual players are in the room so far.
  EXPECT_EQ(Rd(lobby.MessagesOf(0x1401).at(0), 6, 2), 3u);

  RawGameClient room;
  ASSERT_TRUE(room.Connect("127.0.0.2", port));
  // Game 5, room 6 and key 4242 repeat the scenario's GameId, RoomId and LoginKey.
  room.Send(gameserver_test::RoomLogin(10001, 5, 6, 4242));
  ASSERT_TRUE(room.WaitFor(0x3104));
  EXPECT_EQ(room.MessagesOf(0x3101).at(0)[7], 0);
  const auto parts = room.MessagesOf(0x3103);
  ASSERT_EQ(parts.size(), 3u);
  // The low two bits hold 1 and the bits above them the list's 420 bytes, four records of 105.
  // With PartSize 200 that makes parts of 200, 200 and 20, hence three messages.
  EXPECT_EQ(Rd(parts[0], 4, 4), 1u | (420u << 2));
  // Four bytes of header, then two for each of the two desks.
  EXPECT_EQ(room.MessagesOf(0x3104).at(0).size(), 4u + 2u * 2u);

  EXPECT_TRUE(server.Printed("frame main id=0x0002 size=80 uin=10001", "", 2));
  EXPECT_TRUE(server.Printed("frame room 1 id=0x2101 size=23 uin=10001"));
  // A line carries the message's bytes as they came.
  std::string hex;
  for (uint8_t b : gameserver_test::RoomLogin(10001, 5, 6, 4242)) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  EXPECT_TRUE(server.Printed("frame room 1 id=0x2101 size=23 uin=10001 bytes=" + hex)) << server.Output();

  // Each SIGUSR1 sends the next push: the room's text to its user, then one
  // to the whole main server; a third finds none left.
  ::kill(static_cast<pid_t>(server.Pid()), SIGUSR1);
  // Waiting for this line before the next signal matters: a SIGUSR1 raised while another is still
  // pending is merged with it, and one push would be lost.
  ASSERT_TRUE(server.Printed("pushed 1 to 1")) << server.Output();
  ASSERT_TRUE(room.WaitFor(0x3111));
  // The size 10 is the 4-byte header plus the 6 bytes of Body. 92 5F 01 00 is 0x00015F92, or
  // 90002, the Uin of v2; 68 00 is the text "h" with its end.
  EXPECT_EQ(room.MessagesOf(0x3111).at(0), (Raw{10, 0, 0x11, 0x31, 0x92, 0x5F, 0x01, 0x00, 'h', 0}));
  ::kill(static_cast<pid_t>(server.Pid()), SIGUSR1);
  ASSERT_TRUE(server.Printed("pushed 2 to 1")) << server.Output();
  ASSERT_TRUE(lobby.WaitFor(0x1999));
  ::kill(static_cast<pid_t>(server.Pid()), SIGUSR1);

  // A closed connection is told with its user.
  room.Disconnect();
  EXPECT_TRUE(server.Printed("gone room 1 uin=10001")) << server.Output();
  // With no push left PushNext returns false, and the loop goes on without printing or counting.
  EXPECT_EQ(server.Count("pushed 3"), 0u);
  lobby.Disconnect();
  EXPECT_TRUE(server.Printed("gameserverd stopped")) << server.Output();
}

// A scenario named relative to the working folder is that folder's file.
TEST(GameServerDaemon, ARelativeScenarioPathIsTheWorkingFolders) {
  QTemporaryDir dir;
  // Port 0 lets the system choose, so the check below stops at the colon.
  std::ofstream(dir.path().toStdString() + "/here.ini") << "[Main]\nAddress=127.0.0.164\nPort=0\n";
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(testing_support::Beside("gameserverd"), {"--scenario", "here.ini", "--idle", "1"});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(p.readAllStandardOutput().contains("gameserverd main listening on 127.0.0.164:"));
}

TEST(GameServerDaemon, RefusesABadScenario) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/bad.ini";
  // [Main] is there, so the refusal comes from Chairs. Loading fails before a server starts, and
  // main returns 1, where wrong arguments would give 2.
  std::ofstream(path) << "[Main]\n[Room.1]\nChairs=9\n";
  QProcess p;
  p.start(testing_support::Beside("gameserverd"), {"--scenario", QString::fromStdString(path)});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("Chairs"));
}

}  // namespace
