// End to end, a second start of the lobby while one runs: Ludora, signed in
// to the main-server double and driven through its window driver, has its
// bank open in front; a second Ludora of the same user (same data root, same
// runtime folder) is started as the client starts it. The second leaves with
// code 0 without signing in, and the running lobby's main window has come
// forward: it is the active window again, shown as before.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr char kServersIp[] = "127.0.177.52";
constexpr int kBankButton = 301;

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A balance reply's body: the result byte, then the three places' i64.
Bytes Balances(int64_t game, int64_t store, int64_t safe) {
  Bytes b(25, 0);
  b[0] = 1;
  const int64_t values[3] = {game, store, safe};
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 8; ++i) b[1 + 8 * p + i] = static_cast<uint8_t>(static_cast<uint64_t>(values[p]) >> (8 * i));
  return b;
}

using ludora_e2e::U8;

class LudoraSecondStartTest : public ludora_e2e::LudoraUnderDriver {};

TEST_F(LudoraSecondStartTest, ASecondLobbyBringsTheRunningOneForwardAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(StartDoubles(kServersIp));
  Main().SetReply(0x001D, 0x101D, Balances(1500, 200, 300));
  Main().SetReply(0x03FC, 0x13FC, Balances(7, 8, 9));
  ASSERT_NO_FATAL_FAILURE(SeedData());
  ASSERT_NO_FATAL_FAILURE(StartLudora());
  ASSERT_EQ(Main().LoggedIn(), 1u);
  const windriver::Window before = WindowOf(main_);

  // The person opens the bank and works in it: the bank is in front.
  ASSERT_TRUE(driver_.ClickItem(main_, kBankButton)) << driver_.LastError();
  std::string bank;
  ASSERT_TRUE(WaitFor([&] { return !(bank = FindTop("", U8(u8"银行"))).empty(); }, 20000)) << Output();
  ASSERT_TRUE(WaitFor([&] { return !Main().FramesOf(0x03FC).empty(); }, 20000)) << Output();
  ASSERT_TRUE(driver_.Click(bank, 20, 60)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return driver_.Active() == bank; }, 10000)) << driver_.Active();

  // The second start, as the client makes it, beside the first: its own
  // driver socket, everything else shared.
  const std::string document =
      "<?xml version=\"1.0\"?>\r\n<MSG><CMD>GAMESTART</CMD><HANDLE>1</HANDLE><UIN>10001</UIN><PWD>" +
      std::string(ludora_e2e::kOwnDigest) +
      "</PWD><VIDEO>0</VIDEO><AUDIO>0</AUDIO><ROOMTYPE>0</ROOMTYPE><USERTYPE>1</USERTYPE></MSG>";
  const std::string root = first_.root;
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(bin_);
  windriver_tests::Program second(
      bin_ + "/Ludora", {},
      {"TALVO_DATA_ROOT=" + root + "/data", "XDG_RUNTIME_DIR=" + root + "/run",
       "TALVO_REGISTRY_ROOT=" + root + "/registry", "QT_QPA_PLATFORM=offscreen", "TALVO_SOUND=null",
       "TALVO_WINDRIVER=" + root + "/run/second", windriver_tests::TalvoAsanOptions(),
       std::string(LUDORA_START_VARIABLE) + "=" + document},
      root + "/second.log");
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(WaitFor([&] { return second.Ended(); }, 30000)) << second.Output();
  EXPECT_EQ(ExitCode(second.Status()), 0) << second.Output();

  // The running lobby's main window came forward, as it was: shown, of its
  // size, drawn; the lobby runs on and nobody signed in a second time.
  EXPECT_TRUE(WaitFor([&] { return driver_.Active() == main_; }, 10000)) << driver_.Active();
  const windriver::Window after = WindowOf(main_);
  EXPECT_TRUE(after.visible);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_FALSE(lobby_->Ended()) << Output();
  EXPECT_EQ(Main().LoggedIn(), 1u);
  const QImage shot = Render(main_, "ludora_second_start.png");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(after.width, after.height));
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
  EXPECT_GE(colours.size(), 50u) << "the main window draws its skin";
  // The person goes on in the lobby: the bank is still there to click in.
  EXPECT_TRUE(driver_.Click(bank, 20, 60)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return driver_.Active() == bank; }, 10000)) << driver_.Active();
}

}  // namespace
