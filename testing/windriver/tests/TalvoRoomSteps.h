// The steps the tests of the windowed client's rooms share: imserverd naming
// room 5, Talvo seeded as 10001 甲 with automatic log-in and driven through
// its window driver, its room tab chosen and room 5's item double-clicked.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace windriver_tests {

// The driver speaks UTF-8; narrow literals are the program's own encoding.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr unsigned WM_COMMAND_ = 0x0111;
constexpr unsigned WM_LBUTTONDOWN_ = 0x0201;
constexpr unsigned WM_LBUTTONUP_ = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK_ = 0x0203;
constexpr unsigned WM_IM_CLOSEFORUPDATE_ = 2034;
constexpr int IDC_MAIN_TAB_ROOMS = 1266;
constexpr int IDC_MAIN_MINIROOMS = 1012;

// The newest of the WAV files ("out-N.wav") a client's sound backend plays
// into in `folder`; empty while there is none.
inline std::string NewestPlayedWav(const std::string& folder) {
  std::string newest;
  int last = -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("out-", 0) != 0 || name.size() < 9 || name.substr(name.size() - 4) != ".wav") continue;
    const int n = std::atoi(name.c_str() + 4);
    if (n > last) {
      last = n;
      newest = entry.path().string();
    }
  }
  return newest;
}

// Whether UDP port 63000, which a window of an entertainment room holds
// machine-wide, is free, or becomes free within `ms`: while another program
// holds it, the client refuses such a room.
inline bool EntertainmentPortFreeWithin(int ms) {
  return testing_support::WaitFor(
      [] {
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(63000);
        const bool free = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (probe >= 0) ::close(probe);
        return free;
      },
      ms);
}

// In the client driven by `driver`, whose main window is `main`: the room
// tab chosen, room 5's item double-clicked until the entry dialog of a room
// of `roomType` (1 ten-person, 2 big) shows; *entryDialog is that dialog.
inline void EnterRoomFromRoomTab(windriver::WinDriverClient& driver, const std::string& main, int roomType,
                                 std::string* entryDialog, Program& program) {
  ASSERT_TRUE(driver.ClickItem(main, IDC_MAIN_TAB_ROOMS)) << driver.LastError();
  windriver::Window rooms;
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        for (const windriver::Window& w : driver.List())
          if (w.parent == main && w.id == IDC_MAIN_MINIROOMS) rooms = w;
        return rooms.visible;
      },
      10000));

  // The first item sits under the folder's header, its icon in the middle.
  const std::string entering = roomType == 1 ? U8(u8"正在进入十人视频房间(5)") : U8(u8"正在登陆大房间(5)");
  auto entryShown = [&] {
    for (const windriver::Window& w : driver.List())
      if (w.visible && w.title.rfind(entering, 0) == 0) *entryDialog = w.parent;
    return !entryDialog->empty();
  };
  // The list comes after the log-in reply: the item may not be there yet
  // at the first try.
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        if (!driver.Click(rooms.handle, rooms.width / 2, 45, false, true)) return false;
        return testing_support::WaitFor(entryShown, 2000);
      },
      20000))
      << driver.LastError() << "\n" << program.Output();
}

class TalvoRoomFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-rooms-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    driver_.Close();
    talvo_.reset();
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  // imserverd on `address`:8000 with 10001 甲 and 10002 乙, naming room 5
  // (of roomType_) at the room server `roomHost`:`roomPort`.
  void StartImServer(const std::string& address, const std::string& roomHost, uint16_t roomPort) {
    std::vector<std::string> args{"8000", "--address", address, "--idle", "300", "--account", "10001:demo1",
                                  "--nickname", "10001:甲", "--account", "10002:demo2", "--nickname", "10002:乙",
                                  "--room",
                                  "5:" + std::to_string(roomType_) + ":" + roomHost + ":" + std::to_string(roomPort) +
                                      ":娱乐大厅"};
    args.insert(args.end(), imExtra_.begin(), imExtra_.end());
    im_ = std::make_unique<Program>(bin_ + "/imserverd", args, std::vector<std::string>{},
                                    scratch_ + "/imserverd.log");
    ASSERT_TRUE(im_->Started());
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return im_->Output().find("listening") != std::string::npos || im_->Ended(); }, 10000));
    ASSERT_FALSE(im_->Ended()) << "the IM server double needs " << address << ":8000\n" << im_->Output();
  }

  // Talvo seeded as 10001 甲 signing in by itself to `address`; its frame
  // and main window found through the driver once signed in.
  void StartTalvo(const std::string& address) {
    const std::string f = scratch_ + "/a";
    for (const char* sub : {"/run", "/xdg-data", "/xdg-config", "/registry"})
      std::filesystem::create_directories(f + sub);
    std::filesystem::permissions(f + "/run", std::filesystem::perms::owner_all);
    const std::filesystem::path socketFolder = std::filesystem::path(f + "/run/" + driverName_).parent_path();
    std::filesystem::create_directories(socketFolder);
    std::filesystem::permissions(socketFolder, std::filesystem::perms::owner_all);
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList seedArgs{"--root", QString::fromStdString(f + "/data"), "--uin", "10001", "--password", "demo1",
                         "--nickname", QString::fromStdString(U8(u8"甲")), "--server",
                         QString::fromStdString(address), "--peer", "10002", "--peer-nickname",
                         QString::fromStdString(U8(u8"乙")), "--auto-login"};
    for (const std::string& a : seedExtra_) seedArgs << QString::fromStdString(a);
    seed.start(QString::fromStdString(bin_ + "/talvoseed"), seedArgs);
    ASSERT_TRUE(seed.waitForFinished(30000));
    ASSERT_EQ(seed.exitCode(), 0);

    std::vector<std::string> env{"TALVO_DATA_ROOT=" + f + "/data", "XDG_RUNTIME_DIR=" + f + "/run",
                                 "XDG_DATA_HOME=" + f + "/xdg-data", "XDG_CONFIG_HOME=" + f + "/xdg-config",
                                 "TALVO_REGISTRY_ROOT=" + f + "/registry", "TALVO_CAMERA=pattern",
                                 "TALVO_SOUND=null", "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                                 "TALVO_WINDRIVER=" + f + "/run/" + driverName_};
    env.push_back(TalvoAsanOptions());
    // An entry of talvoEnv_ replaces the one of the same name.
    for (const std::string& entry : talvoEnv_) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
      env.push_back(entry);
    }
    talvo_ = std::make_unique<Program>(bin_ + "/Talvo", std::vector<std::string>{}, env, f + "/talvo.log");
    ASSERT_TRUE(talvo_->Started());
    // "%p" is the program's name.
    std::string socket = f + "/run/" + driverName_;
    if (const size_t p = socket.find("%p"); p != std::string::npos) socket.replace(p, 2, "Talvo");
    ASSERT_TRUE(driver_.Connect(socket, 30000)) << driver_.LastError();
    // The screen the windows were laid out for, rather than the small
    // headless one.
    ASSERT_TRUE(driver_.Screen(1024, 768)) << driver_.LastError();

    // Signed in by itself: the frame shows, the main window is its dialog child.
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          for (const windriver::Window& w : driver_.List())
            if (w.parent == "0" && w.visible && w.title == "Xolva(1.0.0.1)") frame_ = w.handle;
          return !frame_.empty();
        },
        40000))
        << "no frame\n" << talvo_->Output();
    for (const windriver::Window& w : driver_.List())
      if (w.parent == frame_ && w.className == "#32770") main_ = w.handle;
    ASSERT_FALSE(main_.empty());
    ASSERT_TRUE(testing_support::WaitFor([&] { return im_->Output().find("command 4 ") != std::string::npos; },
                                         20000))
        << im_->Output();
  }

  // The room tab chosen, room 5's item double-clicked until its entry
  // dialog shows; entryDialog_ is that dialog.
  void EnterRoomFromTheRoomTab() {
    ASSERT_NO_FATAL_FAILURE(EnterRoomFromRoomTab(driver_, main_, roomType_, &entryDialog_, *talvo_));
  }

  bool WindowGone(const std::string& handle) {
    for (const windriver::Window& w : driver_.List())
      if (w.handle == handle) return false;
    return true;
  }

  // Ended as for an update: it signs out and leaves with code 0.
  void EndForUpdate() {
    ASSERT_TRUE(driver_.Post(frame_, WM_IM_CLOSEFORUPDATE_, 0, 0)) << driver_.LastError() << "\n" << talvo_->Output();
    ASSERT_TRUE(testing_support::WaitFor([&] { return talvo_->Ended(); }, 20000))
        << "still running\n" << talvo_->Output();
    EXPECT_TRUE(WIFEXITED(talvo_->Status()) && WEXITSTATUS(talvo_->Status()) == 0)
        << "status " << talvo_->Status() << "\n" << talvo_->Output();
  }

  std::string scratch_;
  std::string bin_;
  // The driver socket's path in run/ ("%p": the program's name). Programs
  // keep files of their own in run/ too: one socket per program goes into a
  // folder of its own.
  std::string driverName_ = "driver";
  int roomType_ = 2;                   // of room 5: 1 ten-person, 2 big
  std::vector<std::string> talvoEnv_;  // more of Talvo's environment, or other values
  std::vector<std::string> imExtra_;   // more of imserverd's arguments (accounts)
  std::vector<std::string> seedExtra_; // more of talvoseed's arguments (peers)
  std::unique_ptr<Program> im_;
  std::unique_ptr<Program> talvo_;
  windriver::WinDriverClient driver_;
  std::string frame_;
  std::string main_;
  std::string entryDialog_;
};

}  // namespace windriver_tests
