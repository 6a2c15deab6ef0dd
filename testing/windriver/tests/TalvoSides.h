// What the tests of two windowed clients share: each side is the program
// Talvo, headless, with a data root seeded by talvoseed (remembered account,
// automatic log-in) and driven through its window driver; it signs in by
// itself, and a double-click on the one friend in its contact list opens the
// conversation.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace windriver_tests {

// One side: its folders, its program and its driver; the frame, the main
// window and the open conversation once found.
struct TalvoSide {
  explicit TalvoSide(const char* n) : name(n) {}
  std::string name;
  std::string folder;
  std::unique_ptr<Program> talvo;
  windriver::WinDriverClient driver;
  std::string frame;
  std::string main;
  std::string chat;
};

// The IM server double (the program imserverd) on `address`:8000 with 甲
// 10001 "demo1" and 乙 10002 "demo2", its output in `scratch`/imserverd.log;
// returns once it listens.
inline void StartImServerDouble(const std::string& bin, const std::string& scratch, const std::string& address,
                                std::unique_ptr<Program>& im) {
  im = std::make_unique<Program>(
      bin + "/imserverd",
      std::vector<std::string>{"8000", "--address", address, "--idle", "300", "--account", "10001:demo1",
                               "--nickname", "10001:甲", "--account", "10002:demo2", "--nickname", "10002:乙"},
      std::vector<std::string>{}, scratch + "/imserverd.log");
  ASSERT_TRUE(im->Started());
  ASSERT_TRUE(
      testing_support::WaitFor([&] { return im->Output().find("listening") != std::string::npos || im->Ended(); }, 10000));
  ASSERT_FALSE(im->Ended()) << "the IM server double needs " << address << ":8000\n" << im->Output();
}

// Seeds the side's data root under `scratch`/NAME: `uin` signs in to
// `server` by itself, with `peer` as its one friend. `extra`: more of
// talvoseed's arguments. Nicknames are UTF-8.
inline void SeedSide(const std::string& bin, const std::string& scratch, TalvoSide& side, const char* uin,
                     const char* password, const std::string& nickname, const std::string& server, const char* peer,
                     const std::string& peerNickname, const QStringList& extra = {}) {
  side.folder = scratch + "/" + side.name;
  for (const char* sub : {"/run", "/xdg-data", "/xdg-config", "/registry"})
    std::filesystem::create_directories(side.folder + sub);
  std::filesystem::permissions(side.folder + "/run", std::filesystem::perms::owner_all);
  QProcess seed;
  seed.setProcessChannelMode(QProcess::ForwardedChannels);
  QStringList args{"--root", QString::fromStdString(side.folder + "/data"), "--uin", uin, "--password", password,
                   "--nickname", QString::fromStdString(nickname), "--server", QString::fromStdString(server),
                   "--peer", peer, "--peer-nickname", QString::fromStdString(peerNickname), "--auto-login"};
  args << extra;
  seed.start(QString::fromStdString(bin + "/talvoseed"), args);
  ASSERT_TRUE(seed.waitForFinished(30000));
  ASSERT_EQ(seed.exitCode(), 0);
}

// Starts the side's Talvo (no camera, no sound unless `env` names others:
// its entries replace those of the same name) and connects its driver.
inline void StartSide(const std::string& bin, TalvoSide& side, const std::vector<std::string>& env = {}) {
  const std::string& f = side.folder;
  std::vector<std::string> all{"TALVO_DATA_ROOT=" + f + "/data", "XDG_RUNTIME_DIR=" + f + "/run",
                               "XDG_DATA_HOME=" + f + "/xdg-data", "XDG_CONFIG_HOME=" + f + "/xdg-config",
                               "TALVO_REGISTRY_ROOT=" + f + "/registry", "TALVO_CAMERA=none", "TALVO_SOUND=null",
                               "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                               "TALVO_WINDRIVER=" + f + "/run/driver", TalvoAsanOptions()};
  for (const std::string& entry : env) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(all, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    all.push_back(entry);
  }
  side.talvo = std::make_unique<Program>(bin + "/Talvo", std::vector<std::string>{}, all, f + "/talvo.log");
  ASSERT_TRUE(side.talvo->Started());
  ASSERT_TRUE(side.driver.Connect(f + "/run/driver", 30000)) << side.driver.LastError();
}

// Signed in by itself with the remembered account (automatic log-in): the
// frame shows and no log-in dialog is ever confirmed for it. The main window
// is the frame's dialog child.
inline void SignInSide(TalvoSide& side) {
  const std::string frameTitle = "Xolva(1.0.0.1)";
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        for (const windriver::Window& w : side.driver.List()) {
          if (w.parent != "0" || !w.visible) continue;
          if (w.title == frameTitle) side.frame = w.handle;
        }
        return !side.frame.empty();
      },
      40000))
      << side.name << " never showed its frame\n" << side.talvo->Output();
  for (const windriver::Window& w : side.driver.List())
    if (w.parent == side.frame && w.className == "#32770") side.main = w.handle;
  ASSERT_FALSE(side.main.empty());
}

// A double-click on the one friend, the first item under the folder's header
// of the contact list, opens the conversation titled `title` (UTF-8).
inline void OpenConversationOf(TalvoSide& side, const std::string& title) {
  constexpr int IDC_CONTACTS = 1001;
  std::string contacts;
  for (const windriver::Window& w : side.driver.List())
    if (w.parent == side.main && w.id == IDC_CONTACTS) contacts = w.handle;
  ASSERT_FALSE(contacts.empty());
  ASSERT_TRUE(testing_support::WaitFor(
      [&] {
        if (!side.driver.Click(contacts, 99, 45, false, true)) return false;
        return testing_support::WaitFor([&] { return !(side.chat = side.driver.FindWindow(title)).empty(); }, 2000);
      },
      20000))
      << side.driver.LastError();
}

// The window rendered at its shown size into the build folder's
// test-artefacts/`area`/`file`.
inline QImage RenderSideWindow(TalvoSide& side, const std::string& window, const std::string& area,
                               const std::string& file) {
  const std::string png = testing_support::ArtefactPath(area, file);
  EXPECT_TRUE(side.driver.Render(window, png)) << side.driver.LastError();
  const QImage image(QString::fromStdString(png));
  EXPECT_FALSE(image.isNull()) << png;
  for (const windriver::Window& w : side.driver.List()) {
    if (w.handle != window) continue;
    EXPECT_EQ(image.width(), w.width) << file;
    EXPECT_EQ(image.height(), w.height) << file;
  }
  return image;
}

// Ended as for an update (the updater's message, not a person's action): it
// signs out and leaves with code 0.
inline void EndSideForUpdate(TalvoSide& side) {
  constexpr unsigned WM_IM_CLOSEFORUPDATE = 2034;
  ASSERT_TRUE(side.driver.Post(side.frame, WM_IM_CLOSEFORUPDATE, 0, 0)) << side.driver.LastError();
  ASSERT_TRUE(testing_support::WaitFor([&] { return side.talvo->Ended(); }, 20000))
      << side.name << " still running\n" << side.talvo->Output();
  EXPECT_TRUE(WIFEXITED(side.talvo->Status()) && WEXITSTATUS(side.talvo->Status()) == 0)
      << side.name << " status " << side.talvo->Status() << "\n" << side.talvo->Output();
}

}  // namespace windriver_tests
