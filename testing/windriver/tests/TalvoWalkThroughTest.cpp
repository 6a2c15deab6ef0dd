// A walk through the windowed client with a person's keys and clicks only,
// through the window driver's real-input verbs: Talvo, headless, on a data
// root that knows the IM server double but no account, signs in from its
// log-in dialog; each tab of the main window is opened; a double-click on
// the friend opens the conversation; a line with Chinese text is typed and
// sent with "送讯息"; "聊天记录" opens the history; the settings dialog is
// opened from the main menu, and while it holds the main window the
// conversation window still takes a line and sends it. The friend, 10002,
// is a headless imclient that prints what the IM server double relays to it.
// A person also leaves from the main menu's exit picture and from the status
// menu's exit line: the server hears the sign-out and the program ends well.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

const char kAddress[] = "127.0.87.1";
constexpr int IDC_MAIN_CONTACTS = 1001;
constexpr int IDC_MAIN_MENU = 1130;
constexpr int IDC_MAIN_TAB_CONTACTS = 1063;
constexpr int IDC_MAIN_TAB_ROOMS = 1266;
constexpr int IDC_MAIN_TAB_GAMES = 1004;
constexpr int IDC_MAIN_MINIROOMS = 1012;
constexpr int IDC_MENU_SYSTEM = 1508;
constexpr int IDC_MENU_EXIT = 1505;
constexpr int IDC_MAIN_STATUS = 969;
constexpr int ID_APP_EXIT_ = 57665;
constexpr int IDC_SEND_INPUT = 783;
constexpr int IDC_SEND_SEND = 935;
constexpr int IDC_SEND_HISTORY = 743;
constexpr int IDC_SEND_TRANSCRIPT = 962;
constexpr unsigned WM_IM_CLOSEFORUPDATE_ = 2034;

class TalvoWalkThroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-walk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    driver_.Close();
    talvo_.reset();
    if (peer_.state() != QProcess::NotRunning) {
      peer_.kill();
      peer_.waitForFinished(5000);
    }
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  // The IM server double with 10001 and its friend 10002, the friend signed
  // in headless, and Talvo signed in as 10001 from its log-in dialog with
  // keys: `frame_` is the session window, `main_` the main window in it.
  void StartAndSignIn() {
    im_ = std::make_unique<Program>(
        bin_ + "/imserverd",
        std::vector<std::string>{"8000", "--address", kAddress, "--idle", "300", "--account", "10001:demo1",
                                 "--nickname", "10001:甲", "--account", "10002:demo2", "--nickname", "10002:乙"},
        std::vector<std::string>{}, scratch_ + "/imserverd.log");
    ASSERT_TRUE(im_->Started());
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("listening") != std::string::npos || im_->Ended(); }, 10000));
    ASSERT_FALSE(im_->Ended()) << "the IM server double needs " << kAddress << ":8000\n" << im_->Output();

    // The friend, signed in headless.
    peer_.start(QString::fromStdString(bin_ + "/imclient"),
                {"--server", kAddress, "--uin", "10002", "--password", "demo2", "--data",
                 QString::fromStdString(scratch_ + "/peer")});
    ASSERT_TRUE(peer_.waitForStarted(10000));

    // The data root knows the server and has 10001's folder with its friend,
    // but remembers no account: the log-in dialog asks for one.
    const std::string f = scratch_ + "/a";
    for (const char* sub : {"/run", "/xdg-data", "/xdg-config", "/registry"}) std::filesystem::create_directories(f + sub);
    std::filesystem::permissions(f + "/run", std::filesystem::perms::owner_all);
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(QString::fromStdString(bin_ + "/talvoseed"),
               {"--root", QString::fromStdString(f + "/data"), "--uin", "10001", "--password", "demo1", "--nickname",
                QString::fromStdString(U8(u8"甲")), "--server", kAddress, "--peer", "10002", "--peer-nickname",
                QString::fromStdString(U8(u8"乙"))});
    ASSERT_TRUE(seed.waitForFinished(30000));
    ASSERT_EQ(seed.exitCode(), 0);
    std::filesystem::remove(f + "/data/talvo.cfg");
    talvo_ = std::make_unique<Program>(
        bin_ + "/Talvo", std::vector<std::string>{},
        std::vector<std::string>{"TALVO_DATA_ROOT=" + f + "/data", "XDG_RUNTIME_DIR=" + f + "/run",
                                 "XDG_DATA_HOME=" + f + "/xdg-data", "XDG_CONFIG_HOME=" + f + "/xdg-config",
                                 "TALVO_REGISTRY_ROOT=" + f + "/registry", "TALVO_CAMERA=none", "TALVO_SOUND=null",
                                 "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                                 "TALVO_WINDRIVER=" + f + "/run/driver"},
        f + "/talvo.log");
    ASSERT_TRUE(talvo_->Started());
    ASSERT_TRUE(driver_.Connect(f + "/run/driver", 30000)) << driver_.LastError();
    ASSERT_TRUE(driver_.Screen(1024, 768)) << driver_.LastError();

    // Sign in: the number replaces the prompt, Tab, the password, Enter.
    std::string login;
    ASSERT_TRUE(WaitFor([&] { return !(login = TopLevel(U8(u8"用户登录"))).empty(); }, 40000))
        << Titles() << talvo_->Output();
    ASSERT_TRUE(driver_.Key(login, "10001{Tab}demo1{Return}")) << driver_.LastError();
    ASSERT_TRUE(WaitFor([&] { return !(frame_ = TopLevel("Xolva(1.0.0.1)")).empty(); }, 40000))
        << talvo_->Output() << im_->Output();
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("uin 10001") != std::string::npos; }, 20000)) << im_->Output();
    for (const windriver::Window& w : driver_.List())
      if (w.parent == frame_ && w.className == "#32770") main_ = w.handle;
    ASSERT_FALSE(main_.empty());
  }

  // A visible top-level window whose title holds `title`.
  std::string TopLevel(const std::string& title) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.title.find(title) != std::string::npos) return w.handle;
    return std::string();
  }
  bool ShownChild(const std::string& parent, int id) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == parent && w.id == id) return w.visible;
    return false;
  }
  std::string Transcript() {
    std::string html;
    driver_.Document(chat_ + "/" + std::to_string(IDC_SEND_TRANSCRIPT), &html);
    return html;
  }
  std::string PeerOutput() {
    peerOut_ += peer_.readAllStandardOutput().toStdString();
    return peerOut_;
  }
  std::string Titles() {
    std::string out;
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0") out += w.handle + " " + (w.visible ? "shown " : "hidden ") + w.title + "\n";
    return out;
  }
  // Whether the IM server double has seen 10001 sign out.
  bool SignedOut() {
    std::istringstream lines(im_->Output());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("command 5 ", 0) == 0 && line.find(" uin 10001") != std::string::npos) return true;
    return false;
  }
  // The main menu's window, once shown.
  std::string ShownMainMenu() {
    std::string menu;
    WaitFor(
        [&] {
          for (const windriver::Window& w : driver_.List())
            if (w.visible && w.id == IDC_MENU_EXIT) menu = w.parent;
          return !menu.empty();
        },
        10000);
    return menu;
  }

  void ExpectSignedOutAndEnded() {
    EXPECT_TRUE(WaitFor([&] { return SignedOut(); }, 20000)) << im_->Output();
    ASSERT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 20000)) << "still running\n" << talvo_->Output();
    EXPECT_TRUE(WIFEXITED(talvo_->Status())) << talvo_->Status() << "\n" << talvo_->Output();
    EXPECT_EQ(0, WEXITSTATUS(talvo_->Status())) << talvo_->Output();
  }

  // The reason of the last refusal, without the command it quotes.
  std::string Why() { return driver_.LastError().substr(0, driver_.LastError().find(" (")); }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  std::unique_ptr<Program> talvo_;
  QProcess peer_;
  std::string peerOut_;
  WinDriverClient driver_;
  std::string chat_;
  std::string frame_;
  std::string main_;
};

TEST_F(TalvoWalkThroughTest, APersonSignsInChatsAndChangesSettingsWithKeysAndClicksOnly) {
  ASSERT_NO_FATAL_FAILURE(StartAndSignIn());
  const std::string frame = frame_, main = main_;

  // Each tab of the main window.
  ASSERT_TRUE(driver_.ClickItem(main, IDC_MAIN_TAB_ROOMS)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return ShownChild(main, IDC_MAIN_MINIROOMS); }, 10000));
  ASSERT_TRUE(driver_.ClickItem(main, IDC_MAIN_TAB_GAMES)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return !ShownChild(main, IDC_MAIN_MINIROOMS); }, 10000));
  ASSERT_TRUE(driver_.ClickItem(main, IDC_MAIN_TAB_CONTACTS)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return ShownChild(main, IDC_MAIN_CONTACTS); }, 10000));

  // A double-click on the friend, the first item under the folder's header.
  const std::string contacts = main + "/" + std::to_string(IDC_MAIN_CONTACTS);
  const std::string chatTitle = U8(u8"乙(10002)发送讯息");
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!driver_.Click(contacts, 99, 45, false, true)) return false;
        return WaitFor([&] { return !(chat_ = TopLevel(chatTitle)).empty(); }, 2000);
      },
      20000))
      << driver_.LastError();

  // A line with Chinese text, sent with the button.
  const std::string input = chat_ + "/" + std::to_string(IDC_SEND_INPUT);
  ASSERT_TRUE(driver_.Focus(chat_, IDC_SEND_INPUT)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(input, U8(u8"你好 hello"))) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(chat_, IDC_SEND_SEND)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return PeerOutput().find("hello") != std::string::npos; }, 20000)) << PeerOutput();
  EXPECT_NE(PeerOutput().find(U8(u8"你好")), std::string::npos) << PeerOutput();
  EXPECT_TRUE(WaitFor([&] { return Transcript().find(U8(u8"你好 hello")) != std::string::npos; }, 20000))
      << Transcript();

  // The history opens below the conversation, which grows for it.
  auto height = [&](const std::string& handle) {
    for (const windriver::Window& w : driver_.List())
      if (w.handle == handle) return w.height;
    return 0;
  };
  const int shortHeight = height(chat_);
  ASSERT_TRUE(driver_.ClickItem(chat_, IDC_SEND_HISTORY)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return height(chat_) > shortHeight; }, 10000)) << shortHeight;

  // Settings from the main menu: modal to the main window alone.
  ASSERT_TRUE(driver_.ClickItem(main, IDC_MAIN_MENU)) << driver_.LastError();
  std::string menu;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.visible && w.id == IDC_MENU_SYSTEM) menu = w.parent;
        return !menu.empty();
      },
      10000));
  ASSERT_TRUE(driver_.ClickItem(menu, IDC_MENU_SYSTEM)) << driver_.LastError();
  std::string settings;
  ASSERT_TRUE(WaitFor([&] { return !(settings = TopLevel(U8(u8"系统设置"))).empty(); }, 10000));
  EXPECT_FALSE(driver_.Click(main, 20, 20));
  EXPECT_EQ(Why(), "blocked");
  // Escape on the shown page goes to the settings window, which keeps it:
  // the window stays up, and its buttons still take clicks below.
  ASSERT_TRUE(driver_.Key(settings, "{Escape}")) << driver_.LastError();
  EXPECT_FALSE(TopLevel(U8(u8"系统设置")).empty());
  ASSERT_TRUE(driver_.Focus(chat_, IDC_SEND_INPUT)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(input, "meanwhile")) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(chat_, IDC_SEND_SEND)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return PeerOutput().find("meanwhile") != std::string::npos; }, 20000)) << PeerOutput();

  // Close all: the settings with its cancel button; the main window takes
  // input again.
  ASSERT_TRUE(driver_.ClickItem(settings, 2)) << driver_.LastError();  // IDCANCEL
  EXPECT_TRUE(WaitFor([&] { return TopLevel(U8(u8"系统设置")).empty(); }, 10000));
  EXPECT_TRUE(driver_.ClickItem(main, IDC_MAIN_TAB_CONTACTS)) << driver_.LastError();
  ASSERT_TRUE(driver_.Post(frame, WM_IM_CLOSEFORUPDATE_, 0, 0));  // the updater's message, not the user's
  EXPECT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 20000)) << "still running";
}

// A person leaves the client from a menu: the main menu button's menu and
// its exit picture, or the status button's menu and its "退出" line. The
// session ends, the server hears the sign-out and the program ends well.
TEST_F(TalvoWalkThroughTest, APersonLeavesFromTheMainMenusExitPicture) {
  ASSERT_NO_FATAL_FAILURE(StartAndSignIn());
  ASSERT_FALSE(SignedOut());
  ASSERT_TRUE(driver_.ClickItem(main_, IDC_MAIN_MENU)) << driver_.LastError();
  const std::string menu = ShownMainMenu();
  ASSERT_FALSE(menu.empty()) << Titles();
  ASSERT_TRUE(driver_.ClickItem(menu, IDC_MENU_EXIT)) << driver_.LastError();
  ExpectSignedOutAndEnded();
}

TEST_F(TalvoWalkThroughTest, APersonLeavesFromTheStatusMenusExitLine) {
  ASSERT_NO_FATAL_FAILURE(StartAndSignIn());
  ASSERT_FALSE(SignedOut());
  // The platform menu the button opens takes the line queued for it.
  ASSERT_TRUE(driver_.Command("answer menu " + std::to_string(ID_APP_EXIT_))) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(main_, IDC_MAIN_STATUS)) << driver_.LastError();
  ExpectSignedOutAndEnded();
}

}  // namespace
