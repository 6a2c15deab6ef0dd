// The game's desk client: built from a desk state, its sends, its player
// tables, its configuration file, and its connection to the desk server
// stand-in on loopback.
#include "include/tavolex/BaseGameDeskClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/Path.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/DeskState.h"

using testing_support::WaitFor;

namespace {

deskhost::DeskPlayer Player(uint32_t id, uint16_t roomChair, uint8_t seated) {
  deskhost::DeskPlayer p;
  p.userId = id;
  p.nickname = "p" + std::to_string(id);
  p.roomChair = roomChair;
  p.seated = seated;
  return p;
}

// Three chairs: user 1 is the client itself in chair 0, user 2 only watches at chair 1, whose seat
// stays empty, and user 3 sits in chair 2. Tests that connect pass the host's port; the others
// leave it 0.
deskhost::DeskDescription Desk(uint32_t port = 0) {
  deskhost::DeskDescription d;
  d.listenPort = port;
  d.chairs.resize(3);
  d.self = Player(1, 0, 1);
  d.chairs[0].seated = d.self;
  d.chairs[1].watchers.push_back(Player(2, 1, 0));
  d.chairs[2].seated = Player(3, 2, 1);
  return d;
}

class Client : public CBaseGameDeskClient {
 public:
  explicit Client(const std::string& s) : CBaseGameDeskClient(const_cast<char*>(s.data()), static_cast<int>(s.size())) {}
  std::vector<std::string> sent;
  std::vector<std::string> received;
  bool record = false;

 protected:
  // While `record` is set, the bytes are kept and reported as fully sent, so SendMsg can be tested
  // without a connection. Otherwise the real send runs.
  int SendToDeskServer(const void* data, int size) override {
    if (record) {
      sent.emplace_back(static_cast<const char*>(data), size);
      return size;
    }
    return CBaseGameDeskClient::SendToDeskServer(data, size);
  }
  // Copies as many bytes as the header's size field says, header included. The end is requested
  // while the client is still in use, so it has to wait until this handler has returned.
  int ProcessSingleMessage(msg_header* msg) override {
    received.emplace_back(reinterpret_cast<const char*>(msg), msg->size);
    // Asking for the end inside the handler must not end anything yet.
    CloseSelf();
    EXPECT_FALSE(IsGameEnded());
    return 0;
  }
};

TEST(DeskClient, PlayersFromTheState) {
  const std::string s = deskhost::BuildDeskState(Desk());
  Client c(s);
  ASSERT_TRUE(c.IsStateValid());
  ASSERT_NE(c.GetSelfInfo(), nullptr);
  // The same object, not an equal copy.
  EXPECT_EQ(c.GetSelfInfo(), c.GetPlayerInfoByChair(0));
  // A watcher does not fill the seat: chair 1 gives null although user 2 is found by id with chair
  // 1.
  EXPECT_EQ(c.GetPlayerInfoByChair(1), nullptr);
  EXPECT_EQ(c.GetPlayerInfoByChair(2)->GetUserId(), 3u);
  // 3 is the first index past the three chairs, and 0xFFFFFFFF is what -1 becomes as a DWORD.
  for (DWORD chair : {3u, 6u, 0xFFFFFFFFu}) EXPECT_EQ(c.GetPlayerInfoByChair(chair), nullptr) << chair;
  EXPECT_EQ(c.GetPlayerInfoById(2)->GetChairInDesk(), 1);
  // Removal hands the object to the caller, who must delete it. The id is then unknown, and a
  // second removal returns null.
  CGamePlayerInfo* taken = c.RemovePlayerInfoById(2);
  ASSERT_NE(taken, nullptr);
  delete taken;
  EXPECT_EQ(c.GetPlayerInfoById(2), nullptr);
  EXPECT_EQ(c.RemovePlayerInfoById(2), nullptr);
}

TEST(DeskClient, TheDecidedMeaningsOfTheStateValues) {
  auto d = Desk();
  // The numbers 2, 4, 6, 5 and 12 differ, so each tells which field its getter reads: scoringUnit
  // comes out of GetRoomType and roomKind out of GetDeskValueB.
  d.scoringUnit = 2;
  d.quickStart = 1;
  d.bigDesk = 1;
  d.matchRoom = 1;
  d.roomKind = 4;
  // 9 and not 1, to show that the flag does not need to be exactly 1 to count as true.
  d.silentClose = 9;
  d.privateDesk = 1;
  d.minRounds = 6;
  d.deskIndex = 5;
  d.gameId = 12;
  d.roomName = "Hall";
  const std::string s = deskhost::BuildDeskState(d);
  Client c(s);
  ASSERT_TRUE(c.IsStateValid());
  EXPECT_EQ(c.GetRoomType(), 2);
  EXPECT_TRUE(c.IsQuickStart());
  EXPECT_TRUE(c.IsCommonList());
  EXPECT_EQ(c.GetDeskValueA(), 1);
  EXPECT_EQ(c.GetDeskValueB(), 4);
  EXPECT_TRUE(c.IsSilentClose());
  EXPECT_TRUE(c.IsChipMode());
  EXPECT_EQ(c.GetMinRound(), 6);
  EXPECT_EQ(c.GetDeskIndex(), 5);
  EXPECT_EQ(c.GetGameId(), 12);
  EXPECT_EQ(c.GetRoomName(), "Hall");
  EXPECT_EQ(c.GetPlayerPerDesk(), 3);
  EXPECT_EQ(c.GetRoundNum(), 0);
}

TEST(DeskClient, UnreadableStateHasNoPlayersAndDoesNotStart) {
  // A port is given, so the refusal to start comes from the cut state and not from a missing port.
  std::string s = deskhost::BuildDeskState(Desk(5000));
  s.resize(150);
  Client c(s);
  EXPECT_FALSE(c.IsStateValid());
  EXPECT_EQ(c.GetSelfInfo(), nullptr);
  EXPECT_EQ(c.GetPlayerInfoByChair(0), nullptr);
  EXPECT_FALSE(c.Initialize());
}

TEST(DeskClient, SendMsgFillsTheHeaderAndRefusesBadSizes) {
  const std::string s = deskhost::BuildDeskState(Desk());
  Client c(s);
  c.record = true;
  // The AA bytes stand where the header goes and must be replaced: size 8 becomes 08 00 and id
  // 0x2204 becomes 04 22, low byte first. The body 1 to 4 stays as it is.
  unsigned char buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 4};
  ASSERT_TRUE(c.SendMsg(reinterpret_cast<msg_header*>(buf), 0x2204, 8));
  ASSERT_EQ(c.sent.size(), 1u);
  EXPECT_EQ(c.sent[0], std::string("\x08\x00\x04\x22\x01\x02\x03\x04", 8));
  EXPECT_FALSE(c.SendMsg(reinterpret_cast<msg_header*>(buf), 0x2204, 3));
  EXPECT_FALSE(c.SendMsg(reinterpret_cast<msg_header*>(buf), 0x2204, 65536));
  EXPECT_FALSE(c.SendMsg(nullptr, 0x2204, 4));
  // Still one, so the refused calls did not reach SendToDeskServer.
  EXPECT_EQ(c.sent.size(), 1u);
}

TEST(DeskClient, ConfigurationIntegersUseTheStatesFile) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto root = std::filesystem::temp_directory_path() / ("deskclient_cfg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "games");
  plat::SetDataRoot(root.string());
  auto d = Desk();
  d.configPath = "games\\dice.ini";
  const std::string s = deskhost::BuildDeskState(d);
  Client c(s);
  EXPECT_EQ(c.ReadConfigFileInt("Sound", "Volume", 42), 42);
  EXPECT_TRUE(c.WriteConfigFileInt("Sound", "Volume", -17));
  // The default differs from the stored value, so -17 can only come from the file, and the sign
  // has survived.
  EXPECT_EQ(c.ReadConfigFileInt("Sound", "Volume", 42), -17);
  EXPECT_TRUE(std::filesystem::exists(root / "games" / "dice.ini"));
  // Without a path there is no file.
  Client none(deskhost::BuildDeskState(Desk()));
  EXPECT_FALSE(none.WriteConfigFileInt("Sound", "Volume", 1));
  EXPECT_EQ(none.ReadConfigFileInt("Sound", "Volume", 3), 3);
  // The data root is moved off this directory before the directory is removed.
  plat::SetDataRoot("");
  std::filesystem::remove_all(root);
}

TEST(DeskClient, ConnectsToTheDeskServerAndEndsWhenItCloses) {
  deskhost::DeskHost host;
  ASSERT_TRUE(host.Listen("127.0.0.1"));
  const std::string s = deskhost::BuildDeskState(Desk(host.Port()));
  Client c(s);
  ASSERT_TRUE(c.Initialize());
  ASSERT_TRUE(WaitFor([&] { return host.Connected() && c.IsConnected(); }));
  unsigned char buf[4] = {};
  ASSERT_TRUE(c.SendMsg(reinterpret_cast<msg_header*>(buf), 0x2202, 4));
  ASSERT_TRUE(WaitFor([&] { return host.Messages().size() == 1; }));
  EXPECT_EQ(host.Messages()[0], std::string("\x04\x00\x02\x22", 4));
  host.CloseConnection();
  ASSERT_TRUE(WaitFor([&] { return c.IsGameEnded(); }));
  // No message reached the handler, which would have called CloseSelf, so the game ended because
  // the host closed the connection.
  EXPECT_TRUE(c.received.empty());
}

TEST(DeskClient, CloseSelfFromAHandlerEndsAfterIt) {
  deskhost::DeskHost host;
  ASSERT_TRUE(host.Listen("127.0.0.1"));
  const std::string s = deskhost::BuildDeskState(Desk(host.Port()));
  Client c(s);
  ASSERT_TRUE(c.Initialize());
  // Size 6, id 0x3127 and two body bytes. The handler calls CloseSelf and checks that the game has
  // not ended yet; the wait below then sees the end come after it.
  host.Inject(std::string("\x06\x00\x27\x31\x41\x42", 6));
  ASSERT_TRUE(WaitFor([&] { return c.IsGameEnded(); }));
  ASSERT_EQ(c.received.size(), 1u);
  EXPECT_EQ(c.received[0], std::string("\x06\x00\x27\x31\x41\x42", 6));
}

}  // namespace
