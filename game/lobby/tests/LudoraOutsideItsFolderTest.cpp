// End to end, the lobby started from a folder other than its program folder
// (a shell in the person's home, say) hands that folder to the game host it
// starts, yet the table the host shows is the game's, at its full size with
// its skin drawn; and a game whose module cannot be loaded is named to the
// person instead of leaving him without a table and without a word.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace ludora_e2e {
namespace {

const char kGameAddress[] = "127.0.186.1";
// The room tree's find-a-seat button.
constexpr int kFindSeatButton = 265;

std::string CurrentFolderOf(int pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec).string();
}

class LudoraOutsideItsFolderTest : public LudoraUnderDriver {
 protected:
  void TearDown() override {
    table_.Close();
    for (int pid : windriver_tests::OurProcesses("Jugaro", scratch_ + "/data")) ::kill(pid, SIGKILL);
    LudoraUnderDriver::TearDown();
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // The dice room as a quick-start room of four chairs with nobody in it:
  // the find-a-seat button seats the person and starts his game at once.
  // Ludora starts in an empty folder of the test's, every program with a
  // driver socket of its own.
  void StartInAnotherFolder(const std::function<void()>& beforeStart = nullptr) {
    ASSERT_NO_FATAL_FAILURE(StartDoubles(kGameAddress, [](gameserver::Scenario& scenario) {
      // The person's settings seat him where a seat is found.
      for (gameserver::Account& a : scenario.accounts)
        if (a.uin == kOwnUin) a.settings.at(0) |= 0x80;
      gameserver::ScenarioRoom& room = scenario.rooms.at(0);
      room.config.quickStart = 1;
      room.config.chairs = 4;
      room.config.kind = 1;
      room.players.clear();
    }));
    ASSERT_NO_FATAL_FAILURE(SeedData());
    elsewhere_ = scratch_ + "/elsewhere";
    fs::create_directories(elsewhere_);
    const std::string sockets = scratch_ + "/sockets";
    fs::create_directories(sockets);
    fs::permissions(sockets, fs::perms::owner_all);
    ludoraEnv_ = {"TALVO_WINDRIVER=" + sockets + "/%p"};
    ludoraSocket_ = sockets + "/Ludora";
    ludoraFolder_ = elsewhere_;
    if (beforeStart) ASSERT_NO_FATAL_FAILURE(beforeStart());
    ASSERT_NO_FATAL_FAILURE(StartLudora());
    EXPECT_EQ(CurrentFolderOf(lobby_->Pid()), elsewhere_);
    ASSERT_NO_FATAL_FAILURE(EnterRoom()) << BoxTexts();
  }
  std::string BoxTexts() {
    std::string out = "\nboxes:";
    for (const auto& box : Boxes()) out += "\n  " + box.first + ": " + box.second;
    return out;
  }

  void FindASeat() {
    ASSERT_TRUE(WaitFor([&] { return !driver_.FindControl(main_, kFindSeatButton).empty(); }, 20000));
    ASSERT_TRUE(driver_.ClickItem(main_, kFindSeatButton)) << driver_.LastError();
    ASSERT_TRUE(WaitFor([&] { return Room().SeatOf(kOwnUin).second; }, 20000)) << Output();
  }

  std::string elsewhere_;
  windriver::WinDriverClient table_;
};

TEST_F(LudoraOutsideItsFolderTest, TheGameHostShowsTheWholeTable) {
  ASSERT_NO_FATAL_FAILURE(StartInAnotherFolder());
  ASSERT_NO_FATAL_FAILURE(FindASeat());

  // The game host, in the lobby's folder, shows the dice table.
  ASSERT_TRUE(WaitFor([&] { return !windriver_tests::OurLiveProcesses("Jugaro", scratch_ + "/data").empty(); },
                      30000))
      << Output();
  const int host = windriver_tests::OurLiveProcesses("Jugaro", scratch_ + "/data").at(0);
  // It was named the module by its full path.
  const std::string hostLine = windriver_tests::ReadFile("/proc/" + std::to_string(host) + "/cmdline");
  EXPECT_NE(hostLine.find(std::string("\0-s", 3) + bin_ + "/GameDice/GameDice.dll" + std::string("\0", 1)),
            std::string::npos)
      << hostLine;
  ASSERT_TRUE(table_.Connect(scratch_ + "/sockets/Jugaro", 30000)) << table_.LastError() << Output();
  ASSERT_TRUE(table_.Screen(1024, 768));
  std::string table;
  windriver::Window info;
  const bool shown = WaitFor(
      [&] {
        for (const windriver::Window& w : table_.List())
          if (w.parent == "0" && w.visible) table = w.handle, info = w;
        return !table.empty() && info.width > 600 && info.height > 400;
      },
      30000);
  ASSERT_TRUE(shown) << "table " << table << " " << info.width << "x" << info.height << Output();

  // What the person sees: the skin's picture across the window, not an
  // empty frame.
  const std::string png = testing_support::ArtefactPath("lobby", "ludora_elsewhere_table.png");
  ASSERT_TRUE(table_.Render(table, png)) << table_.LastError();
  const QImage shot(QString::fromStdString(png));
  ASSERT_EQ(shot.size(), QSize(info.width, info.height));
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 8u);
}

// A game installed under the data root alone, its module gone while the
// person is in its room (uninstalled meanwhile): taking a seat starts no
// game host without a module but tells the person which game failed.
TEST_F(LudoraOutsideItsFolderTest, AGameWithoutItsModuleIsNamedInABox) {
  const std::string game = scratch_ + "/data/Dice2";
  ASSERT_NO_FATAL_FAILURE(StartInAnotherFolder([&] {
    fs::create_directories(game);
    // The copy finds the suite's libraries on the library path, as the
    // program folder's module finds them beside it.
    fs::copy_file(bin_ + "/GameDice/libGameDice.so", game + "/libDice2.so");
    ludoraEnv_.push_back("LD_LIBRARY_PATH=" + bin_);
    fs::copy_file(bin_ + "/GameDice/GameDice.ini", game + "/Dice2.ini");
    std::string line;
    ASSERT_TRUE(plat::Utf8ToGbk("1," + kGameName + ",Dice2,1,5", line));
    std::ofstream(scratch_ + "/data/lobby/game.ini", std::ios::binary) << "[GameInfo]\r\n0=" << line << "\r\n";
  }));
  // In the room the module from the data root drew the view: no box yet.
  EXPECT_TRUE(Boxes().empty()) << BoxTexts();
  fs::remove(game + "/libDice2.so");
  ASSERT_NO_FATAL_FAILURE(FindASeat());

  const std::string failed = U8(u8"加载游戏失败[掷骰子]失败！");
  auto said = [&] {
    for (const auto& box : Boxes())
      if (box.second == failed) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(said, 20000)) << Output() << BoxTexts();
  EXPECT_EQ(Boxes().size(), 1u) << BoxTexts();
  EXPECT_TRUE(windriver_tests::OurProcesses("Jugaro", scratch_ + "/data").empty());
}

}  // namespace
}  // namespace ludora_e2e
