// End to end: the windowed client, signed in to the IM server double, starts
// the lobby when a person chooses its game tab; the lobby gets
// its start document in its environment and its command line holds no
// password digest; the lobby leaves the client's window-driver socket to the
// client and ends when the client has gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "include/tavolex/MessageIds.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.152.1";
// The lobby's main server: it takes the connection and keeps the login's
// answer, so the lobby stays in its login wait while the test looks at it.
const char kMainServer[] = "127.0.153.30";
constexpr int IDC_MAIN_TAB_GAMES_ = 1004;

class LudoraFromTalvoTest : public TalvoRoomFixture {
 protected:
  void TearDown() override {
    for (int pid : OurProcesses("Ludora", Data())) ::kill(pid, SIGKILL);
    if (lobbyServer_) lobbyServer_->Stop();
    TalvoRoomFixture::TearDown();
  }
  void StartMainServer() {
    lobbyServer_ = std::make_unique<gameserver::MainServerDouble>(std::make_shared<gameserver::AccountStore>());
    lobbyServer_->SetUnanswered(MSG_CS_LOGIN);
    ASSERT_TRUE(lobbyServer_->Start(kMainServer));
    std::filesystem::create_directories(Data() + "/lobby");
    std::ofstream(Data() + "/lobby/serverlist.ini", std::ios::binary)
        << "[ServerList]\r\nServer_Name_0=line\r\nServer_Address_0=" << kMainServer << "\r\n";
  }
  std::unique_ptr<gameserver::MainServerDouble> lobbyServer_;
  std::string Data() const { return scratch_ + "/a/data"; }
};

TEST_F(LudoraFromTalvoTest, TheGameTabStartsTheLobbyWithItsDocumentInTheEnvironment) {
  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, 9));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));
  ASSERT_NO_FATAL_FAILURE(StartMainServer());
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

  // The lobby does not outlive the client that started it. It watches the
  // client that runs when its main window is set up, before it logs in: the
  // client ends once the login has come.
  ASSERT_TRUE(WaitFor([&] { return !lobbyServer_->FramesOf(MSG_CS_LOGIN).empty(); }, 30000)) << talvo_->Output();
  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
  EXPECT_TRUE(WaitFor([&] { return OurLiveProcesses("Ludora", Data()).empty(); }, 20000));
}

}  // namespace
