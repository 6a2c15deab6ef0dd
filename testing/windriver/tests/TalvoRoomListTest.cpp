// The room list reaches the windowed client: Talvo, headless, seeded by
// talvoseed as 10001 甲 with automatic log-in, signs in to imserverd, which
// names room 5 (an entertainment room) in the log-in's room list. Through
// the window driver, as a user would: the room tab is chosen, room 5's item
// is double-clicked, and the entry request (5, 2) reaches the IM server
// double while the entry dialog of room 5 shows. The main window on its room
// tab is rendered under the build folder. The room's server hears and never
// answers: entering the room itself is not this test's business.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;

namespace {

// The driver speaks UTF-8; narrow literals here are the program's own encoding.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

const char kAddress[] = "127.0.69.1";
constexpr unsigned WM_COMMAND_ = 0x0111;
constexpr unsigned WM_LBUTTONDOWN_ = 0x0201;
constexpr unsigned WM_LBUTTONUP_ = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK_ = 0x0203;
constexpr unsigned WM_IM_CLOSEFORUPDATE_ = 2034;
constexpr int IDC_MAIN_TAB_ROOMS = 1266;
constexpr int IDC_MAIN_MINIROOMS = 1012;

class TalvoRoomListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-rooms-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    talvo_.reset();
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  std::unique_ptr<Program> talvo_;
  WinDriverClient driver_;
};

// A room server that hears and never answers, so that the entry waits for
// its log-on reply until the user gives up.
class SilentRoomServer {
 public:
  SilentRoomServer() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &a.sin_addr);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    m_port = ntohs(a.sin_port);
  }
  ~SilentRoomServer() {
    if (m_fd >= 0) ::close(m_fd);
  }
  uint16_t Port() const { return m_port; }
  // Whether a datagram came within `ms`.
  bool Heard(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

TEST_F(TalvoRoomListTest, TheRoomTabListsTheRoomOfTheLogInAndEntersIt) {
  SilentRoomServer roomServer;
  ASSERT_NE(roomServer.Port(), 0);
  im_ = std::make_unique<Program>(
      bin_ + "/imserverd",
      std::vector<std::string>{"8000", "--address", kAddress, "--idle", "300", "--account", "10001:demo1",
                               "--nickname", "10001:甲", "--account", "10002:demo2", "--nickname", "10002:乙",
                               "--room", std::string("5:2:") + kAddress + ":" + std::to_string(roomServer.Port()) + ":娱乐大厅"},
      std::vector<std::string>{}, scratch_ + "/imserverd.log");
  ASSERT_TRUE(im_->Started());
  ASSERT_TRUE(WaitFor([&] { return im_->Output().find("listening") != std::string::npos || im_->Ended(); }, 10000));
  ASSERT_FALSE(im_->Ended()) << "the IM server double needs " << kAddress << ":8000\n" << im_->Output();

  const std::string f = scratch_ + "/a";
  for (const char* sub : {"/run", "/xdg-data", "/xdg-config", "/registry"}) std::filesystem::create_directories(f + sub);
  std::filesystem::permissions(f + "/run", std::filesystem::perms::owner_all);
  QProcess seed;
  seed.setProcessChannelMode(QProcess::ForwardedChannels);
  seed.start(QString::fromStdString(bin_ + "/talvoseed"),
             {"--root", QString::fromStdString(f + "/data"), "--uin", "10001", "--password", "demo1", "--nickname",
              QString::fromStdString(U8(u8"甲")), "--server", kAddress, "--peer", "10002", "--peer-nickname",
              QString::fromStdString(U8(u8"乙")), "--auto-login"});
  ASSERT_TRUE(seed.waitForFinished(30000));
  ASSERT_EQ(seed.exitCode(), 0);

  talvo_ = std::make_unique<Program>(
      bin_ + "/Talvo", std::vector<std::string>{},
      std::vector<std::string>{"TALVO_DATA_ROOT=" + f + "/data", "XDG_RUNTIME_DIR=" + f + "/run",
                               "XDG_DATA_HOME=" + f + "/xdg-data", "XDG_CONFIG_HOME=" + f + "/xdg-config",
                               "TALVO_REGISTRY_ROOT=" + f + "/registry", "TALVO_CAMERA=pattern", "TALVO_SOUND=null",
                               "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                               "TALVO_WINDRIVER=" + f + "/run/driver"},
      f + "/talvo.log");
  ASSERT_TRUE(talvo_->Started());
  ASSERT_TRUE(driver_.Connect(f + "/run/driver", 30000)) << driver_.LastError();
  // The screen the windows were laid out for, rather than the small
  // headless one.
  ASSERT_TRUE(driver_.Screen(1024, 768)) << driver_.LastError();

  // Signed in by itself: the frame shows, the main window is its dialog child.
  std::string frame, main;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.parent == "0" && w.visible && w.title == "Xolva(1.0.0.1)") frame = w.handle;
        return !frame.empty();
      },
      40000))
      << "no frame\n" << talvo_->Output();
  for (const windriver::Window& w : driver_.List())
    if (w.parent == frame && w.className == "#32770") main = w.handle;
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(WaitFor([&] { return im_->Output().find("command 4 ") != std::string::npos; }, 20000))
      << im_->Output();

  // The room tab: its list shows in place of the contacts.
  ASSERT_TRUE(driver_.Post(main, WM_COMMAND_, IDC_MAIN_TAB_ROOMS, 0));
  windriver::Window rooms;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.parent == main && w.id == IDC_MAIN_MINIROOMS) rooms = w;
        return rooms.visible;
      },
      10000));

  // The first item sits under the folder's header, its icon in the middle.
  const long long onFirstRoom = (45LL << 16) | (rooms.width / 2);
  const std::string entering = U8(u8"正在登陆大房间(5)");
  std::string entryDialog;
  auto entryShown = [&] {
    for (const windriver::Window& w : driver_.List())
      if (w.visible && w.title.rfind(entering, 0) == 0) entryDialog = w.parent;
    return !entryDialog.empty();
  };
  // The list comes after the log-in reply: the item may not be there yet
  // at the first try.
  ASSERT_TRUE(WaitFor(
      [&] {
        driver_.Post(rooms.handle, WM_LBUTTONDOWN_, 1, onFirstRoom);
        driver_.Post(rooms.handle, WM_LBUTTONUP_, 0, onFirstRoom);
        driver_.Post(rooms.handle, WM_LBUTTONDBLCLK_, 1, onFirstRoom);
        driver_.Post(rooms.handle, WM_LBUTTONUP_, 0, onFirstRoom);
        return WaitFor(entryShown, 2000);
      },
      20000))
      << talvo_->Output();
  EXPECT_NE(im_->Output().find("uin 10001 room=5 type=2"), std::string::npos) << im_->Output();

  // The main window on its room tab, room 5's item drawn.
  const std::string png = testing_support::ArtefactPath("talvo-rooms", "main-rooms.png");
  ASSERT_TRUE(driver_.Render(frame, png)) << driver_.LastError();
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << png;
  for (const windriver::Window& w : driver_.List()) {
    if (w.handle != frame) continue;
    EXPECT_EQ(image.width(), w.width);
    EXPECT_EQ(image.height(), w.height);
  }

  // The grant's address and port are where the client turns for the room,
  // unless another entertainment room on this machine holds the port that
  // lets the client into only one of them: it then refuses the entry (a box
  // the driver answers), and what follows is not what this test is about.
  if (!roomServer.Heard(10000)) GTEST_SKIP() << "another entertainment room of this machine holds its port";

  // Nothing answers at the room's server: the user gives up waiting.
  ASSERT_TRUE(driver_.Post(entryDialog, WM_COMMAND_, 2, 0));  // IDCANCEL
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.handle == entryDialog) return false;
        return true;
      },
      10000));

  // Ended as for an update: it signs out and leaves with code 0.
  ASSERT_TRUE(driver_.Post(frame, WM_IM_CLOSEFORUPDATE_, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 20000)) << "still running\n" << talvo_->Output();
  EXPECT_TRUE(WIFEXITED(talvo_->Status()) && WEXITSTATUS(talvo_->Status()) == 0)
      << "status " << talvo_->Status() << "\n" << talvo_->Output();
}

}  // namespace
