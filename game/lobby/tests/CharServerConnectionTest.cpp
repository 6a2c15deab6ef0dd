/*
 * Exercises CCharServerConnection over loopback against a main-server double, and against files in
 * a scratch folder for what it knows about games. StartMain puts the double up at an address and
 * ConnectTo must come after it, since it waits for a ready result. What the connection reports
 * ends up in a RecordingProcessor, restart questions go to restarts_, and sent messages are read
 * back from the double as whole frames. GameFilesTest adds an installed game and a recorder for
 * the download-tip services. The restart question, the adapter list and the services table are
 * process-wide, so TearDown puts them back for the next test.
 */
#include "game/lobby/CharServerConnection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/MessageIds.h"
#include "platform/net/Adapters.h"
#include "platform/sys/Module.h"
#include "platform/ui/Gdi.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

// Each test that listens has an address of its own: the port is fixed.
constexpr char kConnectIp[] = "127.0.151.1";
constexpr char kSendIp[] = "127.0.151.2";
constexpr char kCloseIp[] = "127.0.151.3";
// No test starts a double at this address, so a connect to it finds nobody.
constexpr char kNobodyIp[] = "127.0.151.4";
constexpr char kLogoutIp[] = "127.0.151.5";
constexpr char kDispatchIp[] = "127.0.151.6";

class RecordingProcessor : public CMessageProcessor {
 public:
  std::vector<BOOL> results;
  // The id and the last two arguments of OnMessage; the unnamed int between them is dropped. The
  // logout of user 10001 is kept as (MSG_LOCAL_LOGOUT, 0, 10001).
  std::vector<std::tuple<WORD, int, int>> messages;
  BOOL OnConnectResult(BOOL ready) override {
    results.push_back(ready);
    return FALSE;
  }
  // Copies the id out during the call, so no pointer into the message is kept after it.
  BOOL OnMessage(msg_header* msg, int, int a, int b) override {
    messages.emplace_back(msg->id, a, b);
    return FALSE;
  }
};

// A restart question as it was asked. An unusable proxy gives 30576, 0, 1 and a server that closes
// gives 30575, 0, 1.
struct RestartCall {
  UINT textId;
  int stayOnNo;
  int whileInGame;
};

class CharServerConnectionTest : public LobbyScratch {
 protected:
  // Diverts the restart question before a test builds its connection. The lambda holds this
  // fixture, so it must be taken out again before the fixture goes.
  void SetUp() override {
    LobbyScratch::SetUp();
    CCharServerConnection::SetRestartQuestion(
        [this](UINT id, int stay, int inGame) { restarts_.push_back({id, stay, inGame}); });
  }
  // Removes the question first because it points at this fixture. main_ is still null in tests
  // that did not call StartMain.
  void TearDown() override {
    CCharServerConnection::SetRestartQuestion(nullptr);
    if (main_) main_->Stop();
    plat::net::ClearAdapterList();
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }
  void StartMain(const char* ip) {
    main_ = std::make_unique<gameserver::MainServerDouble>(std::make_shared<gameserver::AccountStore>());
    ASSERT_TRUE(main_->Start(ip));
  }
  // A connection that is ready to send to the double at `ip`.
  void ConnectTo(CCharServerConnection& c, RecordingProcessor& p, const char* ip) {
    c.SetServerLine(0, ip);
    // Registered ahead of Connect, so that the result cannot come before somebody listens for it.
    p.RegisterConnectEvent();
    // FALSE here means that no socket existed and an attempt was begun. How it ended comes later
    // through OnConnectResult.
    EXPECT_FALSE(c.Connect());
    ASSERT_TRUE(WaitFor([&] { return !p.results.empty(); }));
    ASSERT_EQ(p.results[0], TRUE);
  }
  // Polls the double until a frame with this id is there and returns the newest one whole, header
  // included. On a timeout the result is empty, which fails the caller's comparison. An older
  // frame with the same id ends the wait at once, so repeated sends of one id need a wait on the
  // count instead, as the use-item loop does.
  Bytes LastFrame(uint16_t id) {
    Bytes got;
    WaitFor([&] {
      auto frames = main_->FramesOf(id);
      if (frames.empty()) return false;
      got = frames.back().bytes;
      return true;
    });
    return got;
  }

  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::vector<RestartCall> restarts_;
};

TEST_F(CharServerConnectionTest, ConstructorSetsTheGlobalPointerAndTheLobbyConnections) {
  {
    // Lives in a block of its own so that both global pointers can be checked after its destructor
    // has run.
    CCharServerConnection c;
    EXPECT_EQ(g_pCharServerConnection, &c);
    EXPECT_EQ(GetLobbyConnections(), &c);
    EXPECT_EQ(c.m_serverAddress, "127.0.0.1");
    EXPECT_EQ(c.m_loginKey, 1u);
    // The unary plus makes a temporary of the value, so EXPECT_EQ binds no reference to the field
    // itself.
    EXPECT_EQ(+c.GetOwnPlayer()->m_info.uin, 0u);
  }
  EXPECT_EQ(g_pCharServerConnection, nullptr);
  EXPECT_EQ(GetLobbyConnections(), nullptr);
}

TEST_F(CharServerConnectionTest, ConnectReportsReadyOnceAndASecondConnectSendsNothing) {
  StartMain(kConnectIp);
  CCharServerConnection c;
  RecordingProcessor p;
  ConnectTo(c, p, kConnectIp);
  EXPECT_EQ(c.m_serverLines.at(0), kConnectIp);
  // Polled, because the double's side of the connection need not be counted yet when the client
  // reports ready.
  ASSERT_TRUE(WaitFor([&] { return main_->OpenConnections() == 1; }));

  EXPECT_TRUE(c.Connect()) << "a socket exists: nothing to do";
  // A message sent after the second Connect is the first the double sees on
  // its one connection.
  ASSERT_TRUE(c.SendDoubleScoreOn(10));
  ASSERT_FALSE(LastFrame(MSG_CS_DOUBLE_SCORE_ON).empty());
  // Counts frames of every id: a message sent by either Connect would make it 2.
  EXPECT_EQ(main_->Frames().size(), 1u);
  EXPECT_EQ(main_->OpenConnections(), 1u);
  EXPECT_EQ(p.results, std::vector<BOOL>{TRUE});
}

TEST_F(CharServerConnectionTest, NothingListeningReportsFailure) {
  CCharServerConnection c;
  RecordingProcessor p;
  c.SetServerLine(3, kNobodyIp);
  p.RegisterConnectEvent();
  // The return value is the same as for an attempt that succeeds; the failure shows in the FALSE
  // that the processor gets.
  EXPECT_FALSE(c.Connect());
  ASSERT_TRUE(WaitFor([&] { return !p.results.empty(); }));
  EXPECT_EQ(p.results, std::vector<BOOL>{FALSE});
  EXPECT_EQ(c.m_hSocket, plat::net::INVALID_SOCKET) << "so that the next Connect tries again";
  EXPECT_TRUE(restarts_.empty()) << "a failed attempt is the login's to report";
}

TEST_F(CharServerConnectionTest, UnusableProxyAsksTheProxyQuestion) {
  CCharServerConnection c;
  c.SetServerLine(0, kNobodyIp);
  // Type 4 makes the attempt end in the proxy question, 30576, instead of 30575 as for a server
  // that closes. No processor is registered here, so the test waits for the question itself.
  c.m_proxyType = 4;
  EXPECT_FALSE(c.Connect());
  ASSERT_TRUE(WaitFor([&] { return !restarts_.empty(); }));
  EXPECT_EQ(restarts_[0].textId, 30576u);
  EXPECT_EQ(restarts_[0].stayOnNo, 0);
  EXPECT_EQ(restarts_[0].whileInGame, 1);
  EXPECT_EQ(c.m_bProxyFailed, 1);
  EXPECT_EQ(c.m_hSocket, plat::net::INVALID_SOCKET);
}

TEST_F(CharServerConnectionTest, ServerClosingAsksTheRestartQuestion) {
  StartMain(kCloseIp);
  CCharServerConnection c;
  RecordingProcessor p;
  ConnectTo(c, p, kCloseIp);
  // Stopped after a good connect: that order makes it a lost connection, which asks, and not a
  // failed attempt, which does not.
  main_->Stop();
  ASSERT_TRUE(WaitFor([&] { return !restarts_.empty(); }));
  EXPECT_EQ(restarts_[0].textId, 30575u);
  EXPECT_EQ(restarts_[0].stayOnNo, 0);
  EXPECT_EQ(restarts_[0].whileInGame, 1);
}

TEST_F(CharServerConnectionTest, LogoutClosesAndTellsTheOldUser) {
  StartMain(kLogoutIp);
  CCharServerConnection c;
  RecordingProcessor p;
  ConnectTo(c, p, kLogoutIp);
  p.RegisterMessage(MSG_LOCAL_LOGOUT);
  c.GetOwnPlayer()->m_info.uin = 10001;
  // A room of game 1 with zeroes elsewhere is enough to make the list non-empty, so that Logout
  // can be seen to clear it.
  Bytes entry(kRoomEntrySize, 0);
  entry[0] = 1;
  c.AddRoomFromList(entry.data());
  c.Logout();
  // Checked without a wait: the processors have the local message by the time Logout returns.
  ASSERT_EQ(p.messages.size(), 1u);
  // The old number travels as the last argument, because the own player's number is 0 once Logout
  // is done.
  EXPECT_EQ(p.messages[0], std::make_tuple(MSG_LOCAL_LOGOUT, 0, 10001));
  EXPECT_EQ(+c.GetOwnPlayer()->m_info.uin, 0u);
  EXPECT_TRUE(c.Rooms().empty());
  EXPECT_EQ(c.m_hSocket, plat::net::INVALID_SOCKET);
  ASSERT_TRUE(WaitFor([&] { return main_->OpenConnections() == 0; }));
  EXPECT_TRUE(restarts_.empty()) << "an own close asks nothing";
}

TEST_F(CharServerConnectionTest, MessagesFromTheServerGoToTheProcessors) {
  StartMain(kDispatchIp);
  CCharServerConnection c;
  RecordingProcessor p;
  ConnectTo(c, p, kDispatchIp);
  // Connect results and messages are registered for separately, messages by their id.
  p.RegisterMessage(0x1016);
  // The double's reply to a text message stands in for any server message.
  main_->SetReply(MSG_CS_TEXT_MESSAGE, 0x1016, Bytes{1, 2, 3});
  // The double answers what it is sent, so a message has to go out to bring the 0x1016 back. Its
  // reply must be set before this send.
  ASSERT_TRUE(c.SendChatMessage(10002, "hi"));
  ASSERT_TRUE(WaitFor([&] { return !p.messages.empty(); }));
  // A server message arrives with 0 in both places, unlike the local logout, which carries the
  // user's number in the second.
  EXPECT_EQ(p.messages[0], std::make_tuple(WORD{0x1016}, 0, 0));
}

// A 58-byte room entry: 18 bytes of fixed fields, then 40 of name. The port and the addresses are
// in network order (0x1388 = 5000), but the player count has its low byte first: 2C 01 is 0x012C =
// 300.
Bytes Entry58() {
  Bytes e(kRoomEntrySize, 0);
  e[0] = 7;     // game
  e[1] = 2;     // room
  e[2] = 0x13;  // port 5000, network order
  e[3] = 0x88;
  e[4] = 127, e[5] = 0, e[6] = 151, e[7] = 9;   // first address
  e[8] = 127, e[9] = 0, e[10] = 151, e[11] = 10;
  e[12] = 1;
  e[13] = 4;
  e[14] = 0x2C, e[15] = 0x01;  // 300 players
  e[16] = 3;                   // required version 3
  // Runs from 'a' to 'z' and on to 'n', with no zero byte, so a reader must stop after 40
  // characters by itself.
  for (int i = 0; i < 40; ++i) e[18 + i] = static_cast<uint8_t>('a' + i % 26);
  return e;
}

// Compares whole frames: two bytes of length that count the header too, two of id, then the body,
// with numbers low byte first. "hi" to 10002 has 4 + 4 + 2 = 10 bytes, so it starts 0A 00 16 00
// and goes on with 12 27 00 00, which is 0x2712.
TEST_F(CharServerConnectionTest, SendersBuildTheirBodies) {
  StartMain(kSendIp);
  CCharServerConnection c;
  RecordingProcessor p;
  ConnectTo(c, p, kSendIp);
  const Bytes entry = Entry58();
  // Filled with 31 different values, 0xC0 to 0xDE, so that a shifted or shortened copy would show.
  Bytes settings(31);
  for (int i = 0; i < 31; ++i) settings[i] = static_cast<uint8_t>(0xC0 + i);

  ASSERT_TRUE(c.SendChatMessage(10002, "hi"));
  EXPECT_EQ(LastFrame(0x0016), (Bytes{0x0A, 0x00, 0x16, 0x00, 0x12, 0x27, 0x00, 0x00, 'h', 'i'}));
  ASSERT_TRUE(c.SendFriendChat(10002, "yo!"));
  EXPECT_EQ(LastFrame(0x0030), (Bytes{0x0B, 0x00, 0x30, 0x00, 0x12, 0x27, 0x00, 0x00, 'y', 'o', '!'}));
  ASSERT_TRUE(c.SendAvState(0x01020304, 0xA0B0C0D0));
  EXPECT_EQ(LastFrame(0x0032), (Bytes{0x0C, 0x00, 0x32, 0x00, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0}));
  ASSERT_TRUE(c.SendDoubleScoreOn(10));
  EXPECT_EQ(LastFrame(0x03FA), (Bytes{0x05, 0x00, 0xFA, 0x03, 0x0A}));
  ASSERT_TRUE(c.SendDoubleScoreOff(11));
  EXPECT_EQ(LastFrame(0x03FB), (Bytes{0x05, 0x00, 0xFB, 0x03, 0x0B}));

  // The short frame without its flag: item 9, then user 10002. The length already says 10,
  // counting the flag that the loop appends to these 9 bytes.
  const Bytes shortUse{0x0A, 0x00, 0x38, 0x00, 0x09, 0x12, 0x27, 0x00, 0x00};
  // The room entry is sent along for flag 1 with second 0; the other three pairs end after the
  // flag.
  const struct {
    BYTE flag, second;
    bool longForm;
  } uses[] = {{0, 0, false}, {0, 1, false}, {1, 1, false}, {1, 0, true}};
  for (const auto& u : uses) {
    SCOPED_TRACE(testing::Message() << "flag " << int(u.flag) << " second " << int(u.second));
    // The same id goes out four times, so the loop waits for the count to grow. LastFrame could
    // return the frame of the round before.
    const size_t before = main_->FramesOf(0x0038).size();
    ASSERT_TRUE(c.SendUseItem(9, 10002, u.flag, entry.data(), u.second));
    ASSERT_TRUE(WaitFor([&] { return main_->FramesOf(0x0038).size() == before + 1; }));
    const Bytes got = main_->FramesOf(0x0038).back().bytes;
    Bytes want = shortUse;
    want.push_back(u.flag);
    if (u.longForm) {
      // 72 = 10 bytes of the short form + 4 for the number + 58 for the room entry. It fits into
      // the low byte, so the high byte stays 0.
      want[0] = 72;
      want.insert(want.end(), {0xE8, 0x00, 0x00, 0x00});  // 232
      want.insert(want.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(got, want);
  }

  ASSERT_TRUE(c.SendSettings(settings.data()));
  // 0x23 is 35: 4 header bytes and 31 of settings.
  Bytes want{0x23, 0x00, 0x10, 0x00};
  want.insert(want.end(), settings.begin(), settings.end());
  EXPECT_EQ(LastFrame(0x0010), want);
}

TEST_F(CharServerConnectionTest, RoomListEntries) {
  CHallGlobal global;
  // Both games have 3 as their last value, the group that CountGroupPlayers is asked for further
  // down. The file has to be written before LoadGameInfo reads it.
  Write("Lobby/game.ini", "[GameInfo]\n0=7,Dice,Dice,1,3\n1=8,Cards,Cards,2,3\n");
  global.LoadGameInfo();
  CCharServerConnection c;
  const Bytes e = Entry58();
  RoomRecord* first = c.AddRoomFromList(e.data());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->address1.sin_family, AF_INET);
  EXPECT_EQ(ntohs(first->address1.sin_port), 5000);
  // The entry holds one port, and both addresses get it.
  EXPECT_EQ(ntohs(first->address2.sin_port), 5000);
  char dotted[INET_ADDRSTRLEN];
  EXPECT_STREQ(inet_ntop(AF_INET, &first->address1.sin_addr, dotted, sizeof dotted), "127.0.151.9");
  EXPECT_STREQ(inet_ntop(AF_INET, &first->address2.sin_addr, dotted, sizeof dotted), "127.0.151.10");
  EXPECT_EQ(first->gameId, 7);
  EXPECT_EQ(first->roomId, 2);
  EXPECT_EQ(first->kind, 1);
  EXPECT_EQ(first->kind2, 4);
  EXPECT_EQ(first->players, 300);
  EXPECT_EQ(first->requiredVersion, 3);
  EXPECT_EQ(first->name.size(), 40u) << "a name without zero keeps its 40 characters";
  EXPECT_EQ(first->matchId, 0u);
  EXPECT_EQ(c.GamesWithRooms().at(7), "Dice");

  RoomRecord* second = c.AddRoomFromList(e.data());
  EXPECT_NE(second, first);
  EXPECT_EQ(c.Rooms().size(), 2u) << "both records of one room are kept";
  // Two records now stand for game 7, room 2, and the lookup takes the first: the 12 lands there
  // while the second keeps its 300.
  c.SetRoomPlayerCount(7, 2, 12);
  EXPECT_EQ(first->players, 12);
  EXPECT_EQ(second->players, 300);
  EXPECT_EQ(c.FindRoom(7, 2), first);
  EXPECT_EQ(c.FindRoom(7, 3), nullptr);

  // Room 1 of game 8, with 0xFFFF players, the most the field can hold, and a name that a zero
  // ends after one character.
  Bytes other = e;
  other[0] = 8;
  other[1] = 1;
  other[14] = 0xFF, other[15] = 0xFF;
  other[18] = 'X', other[19] = 0;
  // Set by hand, as a record made from a list entry starts with matchId 0.
  c.AddRoomFromList(other.data())->matchId = 77;
  EXPECT_EQ(c.FindRoomByServerId(77)->gameId, 8);
  EXPECT_EQ(c.FindRoomByServerId(78), nullptr);
  EXPECT_EQ(c.GetRoomCaption(8, 1), "X(65535人)");

  // Starts at 1 to show that the count replaces the old value: the result is 12 + 300 = 312, not
  // 313.
  WORD total = 1;
  c.CountGamePlayers(7, &total);
  EXPECT_EQ(total, 312);
  // 312 + 65535 = 65847, of which a WORD keeps 65847 - 65536 = 311.
  c.CountGroupPlayers(3, &total);
  EXPECT_EQ(total, static_cast<WORD>(312 + 65535)) << "16-bit sums wrap";
  c.CountGroupPlayers(4, &total);
  EXPECT_EQ(total, 0);
}

// A lobby folder with the game 7 "Dice" installed as the test module.
class GameFilesTest : public CharServerConnectionTest {
 protected:
  // Writes the game list too, so it belongs before LoadGameInfo. The file on disk is libDice.so,
  // although the connection names the module Dice.dll. copy_file throws if the target is already
  // there, so call this once per scratch folder.
  void InstallDice(bool withIni) {
    Write("Lobby/game.ini", "[GameInfo]\n0=7,Dice,Dice,1,3\n");
    std::filesystem::create_directories(root_ / "Dice");
    std::filesystem::copy_file(STAMPED_GAME_MODULE, root_ / "Dice/libDice.so");
    if (withIni) Write("Dice/Dice.ini", "[Game]\n");
  }
};

TEST_F(GameFilesTest, InstalledModuleAndItsVersion) {
  CHallGlobal global;
  InstallDice(true);
  global.LoadGameInfo();
  CCharServerConnection c;
  EXPECT_EQ(c.GetGameName(7), "Dice");
  EXPECT_EQ(c.GetGameModulePath(7), root_.string() + "/Dice/Dice.dll");
  EXPECT_EQ(c.GetGameIniPath(7), root_.string() + "/Dice/Dice.ini");
  EXPECT_EQ(c.GetGameHostPath(), "Jugaro.exe");
  // The 3 comes from the installed module. A missing one would give 4, the required version plus
  // 1.
  EXPECT_EQ(c.GetInstalledGameVersion(7, 3), 3);
  Bytes e = Entry58();
  c.AddRoomFromList(e.data());
  // Passes because the installed version 3 meets byte 16 of the entry, which also asks for 3.
  EXPECT_TRUE(c.CheckRoomGame(7, 2, TRUE, 255, 0));
  EXPECT_FALSE(c.CheckRoomGame(7, 9, FALSE, 0, 0)) << "a room not in the list";
}

TEST_F(GameFilesTest, MissingModuleIsNamedInTheLobbyFolderNeverSearched) {
  CHallGlobal global;
  Write("Lobby/game.ini", "[GameInfo]\n0=7,Dice,Dice,1,3\n");
  global.LoadGameInfo();
  CCharServerConnection c;
  EXPECT_EQ(c.GetGameModulePath(7), root_.string() + "/Dice.dll");
  // Required 3 plus 1: the answer for a missing module differs from the version asked for, so it
  // cannot pass as a match.
  EXPECT_EQ(c.GetInstalledGameVersion(7, 3), 4);
}

// Where a game's module and ini file are found: full paths, the same from
// any current folder, under the data root when the game is there, else
// under the program folder.
TEST_F(GameFilesTest, GameFilesAreFullPathsWhateverTheCurrentFolder) {
  struct Case {
    const char* name;
    bool dataRootApart;       // the data root is a folder of its own
    const char* moduleAt;     // where libDice.so is put, relative to the scratch folder ("" nowhere)
    const char* iniAt;        // where Dice.ini is put ("" nowhere)
    const char* module;       // the expected module path, relative to the scratch folder
    const char* ini;          // the expected ini path
    bool loads;               // the module path names a library that loads
  };
  // With no module found, its path falls back to the program folder itself, while the ini file is
  // still named inside the game's folder. Expected module names end in .dll though the files put
  // there are libDice.so; the loading check shows that the loader bridges the two.
  const Case cases[] = {
      {"in its game folder", false, "Dice/libDice.so", "Dice/Dice.ini", "Dice/Dice.dll", "Dice/Dice.ini", true},
      {"in the program folder itself", false, "libDice.so", "Dice/Dice.ini", "Dice.dll", "Dice/Dice.ini", true},
      {"missing", false, "", "", "Dice.dll", "Dice/Dice.ini", false},
      {"given in the program folder, a data root apart", true, "Dice/libDice.so", "Dice/Dice.ini", "Dice/Dice.dll",
       "Dice/Dice.ini", true},
      {"installed under the data root", true, "data/Dice/libDice.so", "data/Dice/Dice.ini", "data/Dice/Dice.dll",
       "data/Dice/Dice.ini", true},
      {"missing, a data root apart", true, "", "", "Dice.dll", "Dice/Dice.ini", false},
  };
  const std::filesystem::path elsewhere = root_ / "elsewhere";
  const std::filesystem::path before = std::filesystem::current_path();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Clears the layout of the row before. A leftover module would be found in a row that expects
    // none, and copy_file would throw on it.
    for (const char* sub : {"Dice", "data", "libDice.so", "elsewhere"}) std::filesystem::remove_all(root_ / sub);
    std::filesystem::create_directories(elsewhere);
    plat::SetDataRoot(k.dataRootApart ? (root_ / "data").string() : root_.string());
    Write(k.dataRootApart ? "data/Lobby/game.ini" : "Lobby/game.ini", "[GameInfo]\n0=7,Dice,Dice,1,3\n");
    if (*k.moduleAt) {
      std::filesystem::create_directories((root_ / k.moduleAt).parent_path());
      std::filesystem::copy_file(STAMPED_GAME_MODULE, root_ / k.moduleAt);
    }
    if (*k.iniAt) Write(k.iniAt, "[Game]\n");
    CHallGlobal global;
    global.LoadGameInfo();
    CCharServerConnection c;
    // Paths are asked for, and the library loaded, from a folder without a game, so a relative
    // path could not pass by luck. The old folder is restored before the checks and before the
    // next row removes this one.
    std::filesystem::current_path(elsewhere);
    const std::string module = c.GetGameModulePath(7);
    const std::string ini = c.GetGameIniPath(7);
    HMODULE loaded = ::LoadLibraryA(module.c_str());
    std::filesystem::current_path(before);
    EXPECT_EQ(module, (root_ / k.module).string());
    EXPECT_EQ(ini, (root_ / k.ini).string());
    EXPECT_EQ(loaded != nullptr, k.loads) << plat::LastLoadError();
    if (loaded) ::FreeLibrary(loaded);
  }
}

// One call to a tip service. a and b hold whatever numbers it had: the mode, the two values, the
// dialog id with a parent flag, or the number of the tip.
struct TipCall {
  std::string what;
  int a = 0, b = 0;
  std::string text{};
  RoomRecord* room = nullptr;
};

// Records what the connection does with its download tips.
std::vector<TipCall>* InstallTipRecorder() {
  // Static, so that lambdas without captures can reach it and it outlives the connection, whose
  // destructor still adds steps.
  static std::vector<TipCall> calls;
  calls.clear();
  // Keeps counting across installs, so handle 1 is the first tip opened in the process.
  static int tips = 0;
  LobbyServices& s = GetLobbyServices();
  s.newDownLoadTip = [] {
    calls.push_back({"new"});
    // The handle is a number in a pointer's clothes: there is no dialog behind it, so it must not
    // be dereferenced. Counting from 1 keeps it from being null.
    return reinterpret_cast<CDownLoadTipDlg*>(static_cast<intptr_t>(++tips));
  };
  s.setTipMode = [](CDownLoadTipDlg*, int mode) { calls.push_back({"mode", mode}); };
  s.setTipModule = [](CDownLoadTipDlg*, const std::string& m) { calls.push_back({"module", 0, 0, m}); };
  s.setTipGameName = [](CDownLoadTipDlg*, const std::string& n) { calls.push_back({"name", 0, 0, n}); };
  s.setTipValues = [](CDownLoadTipDlg*, int a, int b) { calls.push_back({"values", a, b}); };
  s.setTipRoom = [](CDownLoadTipDlg*, RoomRecord* r) { calls.push_back({"room", 0, 0, "", r}); };
  s.createDownLoadTip = [](CDownLoadTipDlg*, UINT id, CWnd* parent) {
    calls.push_back({"create", static_cast<int>(id), parent ? 1 : 0});
    return TRUE;
  };
  s.showDownLoadTip = [](CDownLoadTipDlg*, int show) { calls.push_back({"show", show}); };
  s.destroyDownLoadTip = [](CDownLoadTipDlg* t) { calls.push_back({"destroy", static_cast<int>(reinterpret_cast<intptr_t>(t))}); };
  s.deleteDownLoadTip = [](CDownLoadTipDlg* t) { calls.push_back({"delete", static_cast<int>(reinterpret_cast<intptr_t>(t))}); };
  return &calls;
}

std::vector<std::string> Steps(const std::vector<TipCall>& calls) {
  std::vector<std::string> steps;
  for (const auto& c : calls) steps.push_back(c.what);
  return steps;
}

TEST_F(GameFilesTest, IniMissingCountsAsNotInstalledAndOpensTheTip) {
  CHallGlobal global;
  InstallDice(false);
  global.LoadGameInfo();
  std::vector<TipCall>* calls = InstallTipRecorder();
  {
    CCharServerConnection c;
    EXPECT_EQ(c.GetInstalledGameVersion(7, 3), 4) << "required + 1";
    Bytes e = Entry58();
    RoomRecord* room = c.AddRoomFromList(e.data());
    EXPECT_FALSE(c.CheckRoomGame(7, 2, FALSE, 255, 0));
    EXPECT_TRUE(calls->empty()) << "no prompt asked";

    // The third argument allows the prompt. The order of steps matters: mode, texts, values and
    // room are handed over before the dialog is created and shown.
    EXPECT_FALSE(c.CheckRoomGame(7, 2, TRUE, 255, 6));
    ASSERT_EQ(Steps(*calls),
              (std::vector<std::string>{"new", "mode", "module", "name", "values", "room", "create", "show"}));
    EXPECT_EQ((*calls)[1].a, 1002);
    EXPECT_EQ((*calls)[2].text, "Dice");
    EXPECT_EQ((*calls)[3].text, "Dice");
    EXPECT_EQ((*calls)[4].a, 255);
    EXPECT_EQ((*calls)[4].b, 6);
    // The very record that AddRoomFromList returned, not a copy of it.
    EXPECT_EQ((*calls)[5].room, room);
    EXPECT_EQ((*calls)[6].a, 170);
    EXPECT_EQ((*calls)[6].b, 0) << "no parent";
    EXPECT_EQ((*calls)[7].a, SW_SHOW);

    // Emptied so that the indexes below start at 0 again.
    calls->clear();
    EXPECT_FALSE(c.CheckRoomGame(7, 2, TRUE, 1, 0));
    ASSERT_GE(calls->size(), 4u);
    EXPECT_EQ((*calls)[0].what, "destroy") << "the open tip goes first";
    EXPECT_EQ((*calls)[0].a, 1);
    EXPECT_EQ((*calls)[1].what, "delete");
    EXPECT_EQ((*calls)[2].what, "new");
    EXPECT_EQ((*calls)[3].a, 1001);
    // Leaves in the list just what the destructor does at the end of this block.
    calls->clear();
  }
  EXPECT_EQ(Steps(*calls), (std::vector<std::string>{"destroy", "delete"})) << "the connection deletes its tip";
}

TEST_F(GameFilesTest, UnknownGameUsesTheNoGameEntry) {
  CHallGlobal global;
  Write("Lobby/game.ini", "[GameInfo]\n0=7,Dice,Dice,1,3\n");
  global.LoadGameInfo();
  CCharServerConnection c;
  // Game 9 is not in the list and gets this fixed path, which has no root folder in front,
  // together with an empty name.
  EXPECT_EQ(c.GetGameIniPath(9), "/NoGame.ini");
  EXPECT_EQ(c.GetGameName(9), "");
}

TEST_F(GameFilesTest, WithoutGlobalDataGamesAreEmpty) {
  // No CHallGlobal exists in this test, so the lookups have no game list to read. They answer with
  // empty text or null, and the version is 3 + 1 = 4 as for a missing module.
  CCharServerConnection c;
  EXPECT_EQ(c.GetGameName(7), "");
  EXPECT_EQ(c.GetGameModulePath(7), "");
  EXPECT_EQ(c.GetGameIniPath(7), "");
  EXPECT_EQ(c.GetInstalledGameVersion(7, 3), 4);
  EXPECT_EQ(c.GetGameIcon(7), nullptr);
}

TEST_F(GameFilesTest, GameIconIsThePictureBesideTheModule) {
  CHallGlobal global;
  InstallDice(true);
  global.LoadGameInfo();
  CCharServerConnection c;
  EXPECT_EQ(c.GetGameIcon(7), nullptr) << "no picture yet";
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(QColor(10, 200, 30));
  // Saved after the first query gave null: a missing picture is not remembered, and the next call
  // finds it.
  ASSERT_TRUE(picture.save(QString::fromStdString((root_ / "Dice/Dice.png").string())));
  HICON icon = c.GetGameIcon(7);
  ASSERT_NE(icon, nullptr);
  const QImage got = plat::ui::QImageOf(icon);
  EXPECT_EQ(got.size(), QSize(16, 16));
  EXPECT_EQ(got.pixelColor(8, 8), QColor(10, 200, 30));
  // The caller destroys the icon it was given.
  DestroyIcon(icon);
}

// atoi stops at the first character that is not a digit, so a release such as "6.8.0" gives 6.
uint16_t KernelMajor() {
  utsname info{};
  uname(&info);
  return static_cast<uint16_t>(std::atoi(info.release));
}

TEST_F(CharServerConnectionTest, MachineIdFromTheAdapterWithTheSmallestIndex) {
  // The addresses differ in their last byte alone, which then tells which adapter was chosen.
  auto adapter = [](const char* name, unsigned index, bool loopback, uint8_t last) {
    plat::net::Adapter a;
    a.name = name;
    a.index = index;
    a.loopback = loopback;
    a.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, last};
    return a;
  };
  // Listed out of order, with loopback holding the smallest index: neither the first entry nor
  // index 1 may win, but eth0 with index 2.
  plat::net::SetAdapterList({adapter("lo", 1, true, 0x01), adapter("eth1", 3, false, 0x03),
                             adapter("eth0", 2, false, 0x02)});
  CCharServerConnection c;
  const BYTE* id = c.GetMacAddress();
  const uint16_t major = KernelMajor();
  // The id starts with the kernel's major number, low byte first, so 6 gives 06 00. The six
  // address bytes follow.
  EXPECT_EQ(id[0], major & 0xFF);
  EXPECT_EQ(id[1], major >> 8);
  EXPECT_EQ(Bytes(id + 2, id + 8), (Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x02}));

  plat::net::SetAdapterList({});
  EXPECT_EQ(Bytes(id + 2, id + 8), (Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x02})) << "computed once";
  // A new connection has computed nothing yet, so it meets the empty list and falls back to 1 to
  // 6.
  CCharServerConnection none;
  const BYTE* fallback = none.GetMacAddress();
  EXPECT_EQ(Bytes(fallback + 2, fallback + 8), (Bytes{1, 2, 3, 4, 5, 6}));

  // Gets no hardware address, so although it is the sole adapter it cannot supply the id.
  plat::net::Adapter tunnel;
  tunnel.name = "tun0";
  tunnel.index = 1;
  plat::net::SetAdapterList({tunnel});
  CCharServerConnection withoutAddress;
  const BYTE* kept = withoutAddress.GetMacAddress();
  EXPECT_EQ(Bytes(kept + 2, kept + 8), (Bytes{1, 2, 3, 4, 5, 6})) << "only 6-byte addresses count";
}

TEST_F(CharServerConnectionTest, OwnPlayerFromTheLogin) {
  CCharServerConnection c;
  // The number is at 0, low byte first (0x2711 = 10001), the name at 16 and the user kind at 28.
  // The 12 name characters run right up to the kind byte, so no zero ends them.
  Bytes player(76, 0);
  player[0] = 0x11, player[1] = 0x27;  // 10001
  std::memcpy(&player[16], "nicknamenick", 12);
  player[28] = 2;
  Bytes settings(31, 0);
  // Byte 18 of the settings is where MaxFleeRate reads its 40.
  settings[18] = 40;
  c.SetOwnPlayer(player.data(), settings.data(), 0);
  EXPECT_EQ(+c.GetOwnPlayer()->m_info.uin, 10001u);
  EXPECT_EQ(GetPlayerName(c.GetOwnPlayer()), "nicknamenick");
  EXPECT_EQ(+c.GetOwnPlayer()->m_info.userKind, 2);
  EXPECT_EQ(c.GetOwnPlayer()->m_settings.MaxFleeRate(), 40);
  EXPECT_EQ(c.m_loginKey, 1u) << "a zero key keeps the old one";
  c.SetOwnPlayer(player.data(), settings.data(), 0xCAFEBABE);
  EXPECT_EQ(c.m_loginKey, 0xCAFEBABEu);
}

}  // namespace
