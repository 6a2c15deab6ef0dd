// End to end: the windowed client, signed in to the IM server double, starts
// the lobby when a person chooses its game tab; the lobby gets
// its start document in its environment and its command line holds no
// password digest; the lobby leaves the client's window-driver socket to the
// client and ends when the client has gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "testing/common/WaitFor.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.152.1";
constexpr int IDC_MAIN_TAB_GAMES_ = 1004;

class LudoraFromTalvoTest : public TalvoRoomFixture {
 protected:
  void TearDown() override {
    for (int pid : OurProcesses("Ludora", Data())) ::kill(pid, SIGKILL);
    TalvoRoomFixture::TearDown();
  }
  std::string Data() const { return scratch_ + "/a/data"; }
};

TEST_F(LudoraFromTalvoTest, TheGameTabStartsTheLobbyWithItsDocumentInTheEnvironment) {
  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, 9));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));
  // Choosing the game tab starts the lobby.
  ASSERT_TRUE(driver_.ClickItem(main_, IDC_MAIN_TAB_GAMES_)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !OurProcesses("Ludora", Data()).empty(); }, 30000)) << talvo_->Output();
  const std::string pid = std::to_string(OurProcesses("Ludora", Data())[0]);

  const std::string environ = ReadFile("/proc/" + pid + "/environ");
  const std::string mark = "LUDORA_START=";
  const size_t at = environ.find(mark);
  ASSERT_NE(at, std::string::npos);
  const std::string document = environ.substr(at + mark.size(), environ.find('\0', at) - at - mark.size());
  EXPECT_NE(document.find("<MSG><CMD>GAMESTART</CMD>"), std::string::npos) << document;
  EXPECT_NE(document.find("<UIN>10001</UIN>"), std::string::npos) << document;
  EXPECT_NE(document.find("<PWD>"), std::string::npos) << document;

  const std::string cmdline = ReadFile("/proc/" + pid + "/cmdline");
  EXPECT_EQ(cmdline.find("PWD"), std::string::npos) << cmdline;
  EXPECT_EQ(cmdline.find("<MSG>"), std::string::npos) << cmdline;

  // The client's driver is still the client's: the lobby listens beside it.
  bool frameListed = false;
  for (const windriver::Window& w : driver_.List()) frameListed |= w.handle == frame_;
  EXPECT_TRUE(frameListed);
  windriver::WinDriverClient client;
  ASSERT_TRUE(client.Connect(scratch_ + "/a/run/driver", 5000));
  frameListed = false;
  for (const windriver::Window& w : client.List()) frameListed |= w.handle == frame_;
  EXPECT_TRUE(frameListed);
  client.Close();

  // The lobby does not outlive the client that started it.
  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
  EXPECT_TRUE(WaitFor([&] { return OurProcesses("Ludora", Data()).empty(); }, 20000));
}

}  // namespace
