// A qourl link opened through the desktop reaches the client: the client's
// start-up registers Webrunner as the handler of the scheme in this test's
// own desktop folders, and xdg-open runs it with the link. With Ann signed in
// (IM server double, talvoseed), the client asks the server to enter the
// link's room as a ten-person room. With no client running, Webrunner's box
// is answered Yes through its window driver and the installed client (the
// build's program folder, as "PATH" names it) starts and shows its log-in
// window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/sys/Process.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;
using windriver_tests::OurProcesses;
using windriver_tests::ReadFile;

namespace {

constexpr char kAddress[] = "127.0.94.1";
constexpr char kLink[] = "qourl://CommandType=tenstart&RoomID=123";

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class WebrunnerEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "webrunner-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    f_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
    for (const char* sub : {"/run", "/xdg-data", "/xdg-config", "/registry", "/data"}) fs::create_directories(f_ + sub);
    fs::permissions(f_ + "/run", fs::perms::owner_all);
  }
  void TearDown() override {
    driver_.Close();
    talvo_.reset();
    for (const char* program : {"Talvo", "Webrunner"})
      for (int pid : OurProcesses(program, f_ + "/data")) ::kill(pid, SIGTERM);
    WaitFor([&] { return OurProcesses("Talvo", f_ + "/data").empty(); }, 10000);
    im_.reset();
    plat::SetRegistryRoot("");
    std::error_code ec;
    fs::remove_all(f_, ec);
  }

  // The environment of every program of the suite here; the desktop's own
  // folders are the test's. A display is named so that xdg-open looks for
  // the scheme's handler; the programs themselves stay off-screen.
  std::vector<std::string> Environment(bool driver) const {
    std::vector<std::string> env = {"TALVO_DATA_ROOT=" + f_ + "/data", "XDG_RUNTIME_DIR=" + f_ + "/run",
                                    "XDG_DATA_HOME=" + f_ + "/xdg-data", "XDG_CONFIG_HOME=" + f_ + "/xdg-config",
                                    "XDG_CURRENT_DESKTOP=", "TALVO_REGISTRY_ROOT=" + f_ + "/registry",
                                    "TALVO_CAMERA=none", "TALVO_SOUND=null", "QT_QPA_PLATFORM=offscreen",
                                    "QTWEBENGINE_DISABLE_SANDBOX=1", "WAYLAND_DISPLAY=talvo-test-none",
                                    "BROWSER=/bin/false"};
    if (driver) env.push_back("TALVO_WINDRIVER=" + f_ + "/run/driver");
    return env;
  }

  void StartImServer() {
    im_ = std::make_unique<Program>(bin_ + "/imserverd",
                                    std::vector<std::string>{"8000", "--address", kAddress, "--idle", "300",
                                                             "--account", "10001:demo1", "--nickname", "10001:Ann"},
                                    std::vector<std::string>{}, f_ + "/imserverd.log");
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("listening") != std::string::npos || im_->Ended(); }, 10000));
    ASSERT_FALSE(im_->Ended()) << im_->Output();
  }

  void Seed(bool autoLogin) {
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args = {"--root", QString::fromStdString(f_ + "/data"), "--uin", "10001", "--password", "demo1",
                        "--nickname", "Ann", "--server", kAddress};
    if (autoLogin) args << "--auto-login";
    seed.start(QString::fromStdString(bin_ + "/talvoseed"), args);
    ASSERT_TRUE(seed.waitForFinished(30000));
    ASSERT_EQ(seed.exitCode(), 0);
  }

  // Connects the driver to whichever program serves its socket now, until
  // one shows a top-level window of that title.
  std::string ConnectTo(const std::string& title, int timeoutMs = 60000) {
    std::string found;
    WaitFor([&] {
      driver_.Close();
      if (!driver_.Connect(f_ + "/run/driver", 1000)) return false;
      for (const windriver::Window& w : driver_.List())
        if (w.parent == "0" && w.visible && w.title == title) found = w.handle;
      return !found.empty();
    }, timeoutMs);
    return found;
  }

  // xdg-open with the link, to its end; its exit status.
  int XdgOpen(bool driver) {
    Program open("/usr/bin/xdg-open", {kLink}, Environment(driver), f_ + "/xdg-open.log");
    EXPECT_TRUE(WaitFor([&] { return open.Ended(); }, 60000));
    return open.Status();
  }

  std::string f_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  std::unique_ptr<Program> talvo_;
  WinDriverClient driver_;
};

TEST_F(WebrunnerEndToEndTest, ALinkOpenedOnTheDesktopTakesSignedInAnnIntoTheTenPersonRoom) {
  ASSERT_TRUE(fs::exists("/usr/bin/xdg-open")) << "scripts/install-deps installs xdg-utils";
  StartImServer();
  Seed(true);
  talvo_ = std::make_unique<Program>(bin_ + "/Talvo", std::vector<std::string>{}, Environment(true), f_ + "/talvo.log");
  ASSERT_FALSE(ConnectTo("Xolva(1.0.0.1)").empty()) << talvo_->Output();
  ASSERT_TRUE(WaitFor([&] { return im_->Output().find("uin 10001") != std::string::npos; }, 20000)) << im_->Output();

  // The client's start registered the handler in the test's folders.
  const std::string desktop = ReadFile(f_ + "/xdg-data/applications/talvo-qourl.desktop");
  EXPECT_NE(desktop.find("\nExec=" + bin_ + "/Webrunner %u imweb\n"), std::string::npos) << desktop;
  EXPECT_NE(ReadFile(f_ + "/xdg-config/mimeapps.list").find("x-scheme-handler/qourl=talvo-qourl.desktop"),
            std::string::npos);

  const int status = XdgOpen(false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(f_ + "/xdg-open.log");
  EXPECT_TRUE(WaitFor([&] { return im_->Output().find("uin 10001 room=123 type=1") != std::string::npos; }, 20000))
      << im_->Output();
}

TEST_F(WebrunnerEndToEndTest, WithNoClientRunningTheAnswerYesStartsTheInstalledClient) {
  ASSERT_TRUE(fs::exists("/usr/bin/xdg-open")) << "scripts/install-deps installs xdg-utils";
  StartImServer();
  Seed(false);
  // What the client's start-up leaves for the desktop, then the client gone.
  talvo_ = std::make_unique<Program>(bin_ + "/Talvo", std::vector<std::string>{}, Environment(true), f_ + "/talvo.log");
  ASSERT_FALSE(ConnectTo(U8(u8"Xolva用户登录")).empty()) << talvo_->Output();
  ASSERT_TRUE(fs::exists(f_ + "/xdg-data/applications/talvo-qourl.desktop"));
  driver_.Close();
  talvo_.reset();
  ASSERT_TRUE(WaitFor([&] { return OurProcesses("Talvo", f_ + "/data").empty(); }, 10000));

  // The installed client lives in the build's program folder.
  plat::SetRegistryRoot(f_ + "/registry");
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QOMR\\Xolvane", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExA(key, "PATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(bin_.c_str()),
                 static_cast<DWORD>(bin_.size() + 1));
  RegCloseKey(key);

  // Webrunner asks at once whether to start the client: Yes.
  Program open("/usr/bin/xdg-open", {kLink}, Environment(true), f_ + "/xdg-open.log");
  ASSERT_TRUE(WaitFor([&] {
    if (open.Ended()) return true;
    driver_.Close();
    return driver_.Connect(f_ + "/run/driver", 1000) && driver_.Command("answer box 6");
  }, 30000));
  driver_.Close();
  ASSERT_TRUE(WaitFor([&] { return open.Ended(); }, 60000));
  EXPECT_TRUE(WIFEXITED(open.Status()) && WEXITSTATUS(open.Status()) == 0) << open.Output();

  // The client started this way shows its log-in window.
  EXPECT_FALSE(ConnectTo(U8(u8"Xolva用户登录")).empty()) << ReadFile(f_ + "/xdg-open.log");
  EXPECT_EQ(1u, OurProcesses("Talvo", f_ + "/data").size());
}

}  // namespace
