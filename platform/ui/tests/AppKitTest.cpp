/*
 * Checks three things an application relies on: message numbers registered by name, integers kept
 * in its profile, and a window that another process can look up. The profile test redirects the
 * registry to a temporary folder and puts it back at the end. The window test starts a helper
 * program for each question and compares its one line of output, or a short failure text, with the
 * window's state at that moment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowIpc.h"
#include "platform/ui/WindowMessages.h"
#include "testing/common/WaitFor.h"

namespace {

TEST(AppKitTest, RegisteredMessagesAgreeByNameAndStayApart) {
  const UINT taskbar = RegisterWindowMessage("TaskbarCreated");
  EXPECT_GE(taskbar, 0xC000u);
  EXPECT_LE(taskbar, 0xFFFFu);
  // Names match without regard to case, while one extra character gives another number.
  EXPECT_EQ(taskbar, RegisterWindowMessage("taskbarcreated"));
  EXPECT_NE(taskbar, RegisterWindowMessage("TaskbarCreated2"));
  EXPECT_EQ(0u, RegisterWindowMessage(""));
  EXPECT_EQ(0u, RegisterWindowMessage(nullptr));
}

class NoWindowApp : public CWinApp {};

TEST(AppKitTest, RunWithoutMainWindowReturnsAtOnce) {
  NoWindowApp app;
  // With no main window the loop would otherwise wait for ever; the test's
  // own time-out is the guard.
  EXPECT_EQ(0, app.Run());
}

TEST(AppKitTest, ProfileIntegersLiveUnderTheRegistryKey) {
  // The process id in the name keeps test runs going on side by side out of each other's folder.
  const std::string folder = std::filesystem::temp_directory_path() / ("appkit-reg-" + std::to_string(::getpid()));
  plat::SetRegistryRoot(folder);
  {
    NoWindowApp app;
    app.m_pszAppName = "Talvo";
    EXPECT_EQ(7u, app.GetProfileInt("Settings", "X", 7));  // no key set: default, nothing written
    EXPECT_FALSE(app.WriteProfileInt("Settings", "X", 1));
    app.SetRegistryKey("IM");
    EXPECT_EQ(7u, app.GetProfileInt("Settings", "X", 7));
    EXPECT_TRUE(app.WriteProfileInt("Settings", "X", -2));
    // The value is read back unsigned, so a stored -2 arrives as 4294967294; the default of 7
    // would show here if the write had been lost.
    EXPECT_EQ(static_cast<UINT>(-2), app.GetProfileInt("Settings", "X", 7));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\IM\\Talvo\\Settings", 0, KEY_READ, &key));
    RegCloseKey(key);
  }
  plat::SetRegistryRoot("");
  std::filesystem::remove_all(folder);
}

// What another program sees of our window: its visibility and its title.
std::string PeerInfo(const std::string& cls) {
  // Every failure comes back as text, such as "no start", "hung" or "exit 2", so the caller's
  // comparison prints the reason.
  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/plat_ui_peer", {"info", QString::fromStdString(cls)});
  if (!peer.waitForStarted(5000)) return "no start";
  if (!testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000)) {
    peer.kill();
    peer.waitForFinished(2000);
    return "hung";
  }
  if (peer.exitCode() != 0) return "exit " + std::to_string(peer.exitCode());
  return peer.readAllStandardOutput().trimmed().toStdString();
}

TEST(AppKitTest, AnotherProgramReadsVisibilityAndTitle) {
  const std::string cls = "KitAppInfo" + std::to_string(::getpid());
  ASSERT_NE(0, RegisterWindowClass(cls.c_str()));
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, cls.c_str(), "Xolva(1.2.3.4)", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  // The window was made without WS_VISIBLE, so the peer reports 0 until ShowWindow.
  EXPECT_EQ("0 Xolva(1.2.3.4)", PeerInfo(cls));
  wnd.ShowWindow(SW_SHOW);
  wnd.SetWindowText("Other");
  EXPECT_EQ("1 Other", PeerInfo(cls));
  wnd.DestroyWindow();
  // Once the window is destroyed the peer ends with code 2, though the class is still registered.
  EXPECT_EQ("exit 2", PeerInfo(cls));
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

}  // namespace
