// End to end, a game the lobby does not have yet: Ludora, driven through its
// window driver and signed in to the main-server double, lists a room of
// game 9 whose module is missing; a double click on the room opens the
// download prompt instead of entering; its OK fetches the game's download
// information and setup program from webhostd and runs the program, which
// puts the game's module files in place; once it has ended the entry goes
// on into the room and the install window closes. A setup that cannot run,
// and one that ends without installing, are each told to the player once,
// and the lobby lives on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "platform/core/GbkText.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

constexpr char kServersIp[] = "127.0.180.40";
constexpr char kWebHostIp[] = "127.0.180.41";
constexpr char kModule[] = "Gomoku";
constexpr char kInfoPath[] = "//QOMR//FileInfo//Gomoku.bmp";
constexpr char kSetupPath[] = "//QOMR//Gomoku.exe";
constexpr int kPromptOk = 4484;
constexpr int kPromptWidth = 274;
constexpr int kPromptHeight = 174;
constexpr int kInstallWidth = 350;
constexpr int kInstallHeight = 150;
constexpr uint16_t kRoomLogin = 0x2101;

using ludora_e2e::U8;

// The lobby's files and the servers' names are in the lobby's own encoding.
std::string Gbk(const std::string& utf8) {
  std::string gbk;
  EXPECT_TRUE(plat::Utf8ToGbk(utf8, gbk));
  return gbk;
}

class LudoraGameDownloadTest : public ludora_e2e::LudoraUnderDriver {
 protected:
  void TearDown() override {
    web_.reset();
    ludora_e2e::LudoraUnderDriver::TearDown();
  }

  // webhostd on the test's address serving the two files; its printed
  // address once it listens.
  std::string StartWebHost(const std::string& info, const std::string& setup) {
    // The bodies go as arguments, which end at a NUL.
    EXPECT_EQ(info.find('\0'), std::string::npos);
    EXPECT_EQ(setup.find('\0'), std::string::npos);
    web_ = std::make_unique<windriver_tests::Program>(
        bin_ + "/webhostd",
        std::vector<std::string>{"--address", kWebHostIp, "--idle", "300", "--reply", kInfoPath, "200", "image/bmp",
                                 info, "--reply", kSetupPath, "200", "application/octet-stream", setup},
        std::vector<std::string>{}, scratch_ + "/webhostd.log");
    EXPECT_TRUE(web_->Started());
    const std::string head = std::string("webhostd listening on ") + kWebHostIp + ":";
    EXPECT_TRUE(WaitFor([&] { return web_->Output().find(head) != std::string::npos || web_->Ended(); }, 10000));
    const std::string out = web_->Output();
    const size_t at = out.find(head);
    if (at == std::string::npos) return std::string();
    const size_t from = out.find(kWebHostIp, at);
    return out.substr(from, out.find('\n', from) - from);
  }
  // The paths webhostd was asked for, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> paths;
    std::istringstream in(web_->Output());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("request GET ", 0) == 0) paths.push_back(line.substr(12));
    return paths;
  }

  std::string DataRoot() const { return scratch_ + "/data"; }
  // The visible top-level window of that size; "" when none.
  std::string VisibleOfSize(int width, int height) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.width == width && w.height == height) return w.handle;
    return std::string();
  }

  // A room of game 9, listed by the main double beside the dice room, whose
  // module (version 3 once installed) the lobby does not have; webhostd
  // serves `setup` as the game's setup program. Ludora runs, and a double
  // click on the room has opened the download prompt: its window.
  std::string PromptForMissingGame(const std::string& setup) {
    StartDoubles(kServersIp, [&](gameserver::Scenario& scenario) {
      gameserver::ScenarioRoom room;
      room.number = 9;
      room.address = kServersIp;
      room.config.gameId = 9;
      room.config.roomId = 1;
      room.config.name = Gbk(roomName_);
      room.config.requiredVersion = 3;
      scenario.rooms.push_back(room);
    });
    if (::testing::Test::HasFatalFailure()) return std::string();
    EXPECT_EQ(servers_->RoomNumbers().back(), 9);
    SeedData();
    if (::testing::Test::HasFatalFailure()) return std::string();
    // Game 9 in the game table after the dice game.
    std::string dice;
    EXPECT_TRUE(plat::Utf8ToGbk("1," + ludora_e2e::kGameName + ",GameDice,1,5", dice));
    std::ofstream(DataRoot() + "/lobby/game.ini", std::ios::binary | std::ios::trunc)
        << "[GameInfo]\r\n0=" << dice << "\r\n1=9," << Gbk(game_) << "," << kModule << ",2,5\r\n";

    const std::string info = "File0=downloadsize," + std::to_string(setup.size()) + "\r\n";
    const std::string host = StartWebHost(info, setup);
    EXPECT_FALSE(host.empty()) << web_->Output();
    if (host.empty()) return std::string();
    std::filesystem::create_directories(DataRoot() + "/download");
    std::ofstream(DataRoot() + "/download/serverlist.dat", std::ios::binary)
        << "[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=" << host << "\r\n";
    StartLudora();
    if (::testing::Test::HasFatalFailure()) return std::string();

    // The game's item, then its room, double-clicked in the tree.
    std::string tree;
    std::vector<std::string> row;
    EXPECT_TRUE(WaitFor([&] { return FindTreeItem(game_, "", &tree, &row); }, 30000)) << Output();
    EXPECT_TRUE(DoubleClickItem(tree, row)) << driver_.LastError();
    return DoubleClickRoom();
  }
  // The room double-clicked again in the tree (its game's item open): the
  // prompt's window once it shows, "" when none does.
  std::string DoubleClickRoom() {
    std::string tree;
    std::vector<std::string> row;
    EXPECT_TRUE(WaitFor([&] { return FindTreeItem(roomName_, game_, &tree, &row); }, 30000)) << Output();
    EXPECT_TRUE(DoubleClickItem(tree, row)) << driver_.LastError();
    std::string prompt;
    EXPECT_TRUE(WaitFor([&] { return !(prompt = VisibleOfSize(kPromptWidth, kPromptHeight)).empty(); }, 20000))
        << Output();
    return prompt;
  }
  // After a setup that installed nothing: the lobby told the player `text`
  // once, shows neither the prompt nor the install window, entered no room,
  // and is alive: it serves its window and prompts again for the room.
  void ExpectToldOnceAndAlive(const std::string& text) {
    ASSERT_TRUE(WaitFor([&] { return BoxesSaying(text) == 1; }, 30000)) << Output();
    // A render is served on the lobby's thread, after the handler that showed
    // the box has returned.
    const std::string png = testing_support::ArtefactPath("lobby", "ludora_download_after_failed_setup.png");
    ASSERT_TRUE(driver_.Render(main_, png)) << driver_.LastError() << Output();
    EXPECT_EQ(BoxesSaying(text), 1u);
    EXPECT_TRUE(VisibleOfSize(kPromptWidth, kPromptHeight).empty());
    EXPECT_TRUE(VisibleOfSize(kInstallWidth, kInstallHeight).empty());
    EXPECT_EQ(Requests(), (std::vector<std::string>{kInfoPath, kSetupPath}));
    EXPECT_TRUE(GameRoom().FramesOf(kRoomLogin).empty());
    EXPECT_FALSE(lobby_->Ended()) << Output();
    EXPECT_FALSE(DoubleClickRoom().empty()) << Output();
    EXPECT_FALSE(lobby_->Ended()) << Output();
  }
  gameserver::RoomServerDouble& GameRoom() { return *servers_->Rooms().back(); }
  std::string Fetched() const { return DataRoot() + "/download/" + kModule + ".exe"; }
  // The boxes Ludora showed with `text` (UTF-8).
  size_t BoxesSaying(const std::string& text) {
    size_t n = 0;
    for (const auto& [caption, said] : Boxes()) n += said == text;
    return n;
  }

  std::unique_ptr<windriver_tests::Program> web_;
  const std::string game_ = U8(u8"五子棋");
  const std::string roomName_ = U8(u8"五子棋一号房");
};

TEST_F(LudoraGameDownloadTest, AMissingGameIsDownloadedInstalledAndItsRoomEntered) {
  // The setup program: copies the module files into the game's folder,
  // records its run and waits for the test's gate, as an installer waits for
  // its user.
  const std::string folder = DataRoot() + "/" + kModule;
  const std::string ran = scratch_ + "/setup-ran";
  const std::string gate = scratch_ + "/setup-gate";
  const std::string setup = "#!/bin/sh\nmkdir -p '" + folder + "'\ncp '" + STAMPED_GAME_MODULE + "' '" + folder +
                            "/lib" + kModule + ".so'\nprintf '[Game]\\r\\n' > '" + folder + "/" + kModule +
                            ".ini'\necho ran >> '" + ran + "'\nn=0\nwhile [ ! -e '" + gate +
                            "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\nexit 0\n";
  const std::string prompt = PromptForMissingGame(setup);
  ASSERT_FALSE(prompt.empty());
  gameserver::RoomServerDouble& room = GameRoom();

  // The prompt shows, and nothing entered the room.
  EXPECT_TRUE(room.Entrants().empty());
  const std::string promptPng = testing_support::ArtefactPath("lobby", "ludora_download_prompt.png");
  ASSERT_TRUE(driver_.Render(prompt, promptPng)) << driver_.LastError();
  {
    // Its text in black in the middle band.
    const QImage shot(QString::fromStdString(promptPng));
    ASSERT_EQ(shot.size(), QSize(kPromptWidth, kPromptHeight));
    int dark = 0;
    for (int y = 45; y < 110; ++y)
      for (int x = 10; x < kPromptWidth - 10; ++x) dark += shot.pixelColor(x, y).lightness() < 50;
    EXPECT_GT(dark, 100);
  }

  // OK, as a person presses it: the install window fetches and runs.
  ASSERT_TRUE(driver_.ClickItem(prompt, kPromptOk)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return windriver_tests::ReadFile(ran) == "ran\n"; }, 30000))
      << Output() << web_->Output();
  EXPECT_EQ(Requests(), (std::vector<std::string>{kInfoPath, kSetupPath}));
  const std::string fetched = Fetched();
  EXPECT_EQ(windriver_tests::ReadFile(fetched), setup);
  struct stat st {};
  ASSERT_EQ(::stat(fetched.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // While the program runs the install window is hidden, the room not
  // entered, and the lobby's window keeps serving (the driver's commands are
  // answered on its thread: a render of the main window is one).
  std::string install;
  for (const windriver::Window& w : driver_.List())
    if (w.parent == "0" && w.width == kInstallWidth && w.height == kInstallHeight) install = w.handle;
  ASSERT_FALSE(install.empty());
  EXPECT_FALSE(WindowOf(install).visible);
  EXPECT_TRUE(room.FramesOf(kRoomLogin).empty());
  const std::string lobbyPng = testing_support::ArtefactPath("lobby", "ludora_download_lobby_during_setup.png");
  ASSERT_TRUE(driver_.Render(main_, lobbyPng)) << driver_.LastError();
  std::ofstream(gate) << "";

  // The program ends: the install window acts on the room's item at the
  // point of the double click, so the entry goes on into the room (the room
  // double logs the login), and closes; the prompt stays hidden.
  ASSERT_TRUE(WaitFor([&] { return !room.FramesOf(kRoomLogin).empty(); }, 30000)) << Output();
  ASSERT_TRUE(WaitFor(
      [&] {
        return VisibleOfSize(kInstallWidth, kInstallHeight).empty() && VisibleOfSize(kPromptWidth, kPromptHeight).empty();
      },
      30000))
      << Output();
  ASSERT_TRUE(WaitFor([&] { return room.Entrants().size() == 1; }, 30000)) << Output();
  EXPECT_EQ(room.Entrants(), (std::vector<uint32_t>{ludora_e2e::kOwnUin}));
  EXPECT_EQ(room.FramesOf(kRoomLogin).size(), 1u);
  EXPECT_EQ(windriver_tests::ReadFile(ran), "ran\n");
  EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(LudoraGameDownloadTest, ASetupThatCannotRunIsRemovedAndTheLobbySaysSoOnce) {
  // Bytes that are no program of this machine (neither a script nor one it
  // can load), of a fixed sequence. None is NUL: webhostd takes the body as
  // an argument, which would end at the first one.
  std::string setup(4096, '\0');
  uint32_t x = 200;
  for (char& c : setup) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>((x >> 24) | 0x01);
  }
  setup[0] = '\x01';
  const std::string prompt = PromptForMissingGame(setup);
  ASSERT_FALSE(prompt.empty());
  ASSERT_TRUE(driver_.ClickItem(prompt, kPromptOk)) << driver_.LastError();
  ASSERT_NO_FATAL_FAILURE(ExpectToldOnceAndAlive(U8(u8"安装程序无法运行")));
  EXPECT_FALSE(std::filesystem::exists(Fetched())) << "the file that cannot run is removed";
}

TEST_F(LudoraGameDownloadTest, ASetupThatInstallsNothingTellsThePlayerOnceWithoutASecondPrompt) {
  const std::string ran = scratch_ + "/setup-ran";
  const std::string setup = "#!/bin/sh\necho ran >> '" + ran + "'\nexit 0\n";
  const std::string prompt = PromptForMissingGame(setup);
  ASSERT_FALSE(prompt.empty());
  ASSERT_TRUE(driver_.ClickItem(prompt, kPromptOk)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return windriver_tests::ReadFile(ran) == "ran\n"; }, 30000)) << Output();
  ASSERT_NO_FATAL_FAILURE(ExpectToldOnceAndAlive(U8(u8"您还未安装此游戏，不能进入游戏。")));
  EXPECT_EQ(windriver_tests::ReadFile(ran), "ran\n") << "run once";
}

}  // namespace
