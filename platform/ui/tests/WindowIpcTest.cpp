/*
 * Checks how windows are found, listed and sent data across processes. The test process owns the
 * windows, and a helper program, plat_ui_peer, is started with a command and its arguments; it
 * answers through its exit code or its standard output. Data sent by the helper lands in a window
 * here that records it. While the helper runs, this process must keep handling events, since the
 * helper's requests are answered from here. Class names contain the process id, so test runs at
 * the same time do not find each other's windows.
 */
#include "platform/ui/WindowIpc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cctype>
#include <string>

#include "testing/common/WaitFor.h"

namespace {

// Copies out what a WM_COPYDATA brings, because the sender's block is valid only while the message
// is handled. The non-zero result tells the sender that the data was taken.
class CopyTarget : public CWnd {
 public:
  CopyTarget() {
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      tag = cds->dwData;
      // The length comes from cbData, so zero bytes inside the data do not cut it short.
      bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      ++received;
      return 0x55;
    });
  }
  std::string bytes;
  ULONG_PTR tag = 0;
  int received = 0;
};

// Runs the peer program and keeps this UI thread serving while it works.
int RunPeer(const QStringList& args) {
  // Returns the helper's own exit code, or a negative number if there is none: -1 if it did not
  // start, -2 if it ran out of time, -3 if it crashed.
  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/plat_ui_peer", args);
  if (!peer.waitForStarted(5000)) return -1;
  // A blocking wait for the process would stop this thread's event loop, and a helper waiting for
  // an answer from the window would never finish.
  if (!testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000)) {
    peer.kill();
    // Waits for the killed process to end, so that QProcess is not destroyed while it still runs.
    peer.waitForFinished(2000);
    return -2;
  }
  return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -3;
}

TEST(WindowIpcTest, SecondProcessFindsWindowAndCopyDataArrivesIntact) {
  const std::string cls = "KitIpcTest" + std::to_string(::getpid());
  ASSERT_NE(0, RegisterWindowClass(cls.c_str()));
  CopyTarget target;
  ASSERT_TRUE(target.CreateEx(0, cls.c_str(), "Xolva", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  EXPECT_EQ(target.m_hWnd, ::FindWindow(cls.c_str(), "xolva"));  // this process, any case
  std::string payload;
  QString hex;
  for (int i = 0; i < 3000; ++i) {
    // As 37 is odd, any 256 values in a row cover every byte value once; 3000 go through all of
    // them more than eleven times.
    const auto b = static_cast<unsigned char>((i * 37 + 11) & 0xFF);  // zero bytes and high bytes included
    payload.push_back(static_cast<char>(b));
    // Program arguments cannot hold zero bytes, so the data travels as two hex digits per byte.
    hex += QString::asprintf("%02x", b);
  }
  // Exit code 0 means delivered, and 2, used below, means that no such window was found.
  EXPECT_EQ(0, RunPeer({"send", QString::fromStdString(cls), "Xolva", hex}));
  EXPECT_EQ(1, target.received);
  EXPECT_EQ(0x1234u, target.tag);
  EXPECT_EQ(payload, target.bytes);
  // Wrong title and missing class are "not found".
  EXPECT_EQ(2, RunPeer({"send", QString::fromStdString(cls), "Other", "00"}));
  EXPECT_EQ(2, RunPeer({"send", "KitNoSuchClass" + QString::number(::getpid()), "-", "00"}));
  EXPECT_EQ(nullptr, ::FindWindow(("KitNoSuchClass" + std::to_string(::getpid())).c_str(), nullptr));
  target.DestroyWindow();
  // The class is still registered here, so this shows that a class without a window is not enough.
  EXPECT_EQ(2, RunPeer({"send", QString::fromStdString(cls), "-", "00"}));
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

TEST(WindowIpcTest, AnotherProgramReachesAnyWindowByTheNumberItWasGiven) {
  // The program listens once it has a class; the window itself needs none
  // and may be a child.
  const std::string cls = "KitIpcNumber" + std::to_string(::getpid());
  ASSERT_NE(0, RegisterWindowClass(cls.c_str()));
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED, CRect(0, 0, 80, 80), nullptr, 0));
  CopyTarget child;
  ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD, CRect(0, 0, 20, 20), &top, 7));
  // The handle is passed as a decimal number, the only thing the helper knows about this window.
  const QString number = QString::number(reinterpret_cast<uintptr_t>(child.m_hWnd));
  // The number names this process.
  EXPECT_EQ(static_cast<uint64_t>(::getpid()), reinterpret_cast<uintptr_t>(child.m_hWnd) >> 32);
  EXPECT_EQ(0, RunPeer({"sendto", number, "3c4d53473e00"}));
  EXPECT_EQ(1, child.received);
  // The explicit length of 6 keeps the final zero byte, which the hex text sends as 00.
  EXPECT_EQ(std::string("<MSG>\0", 6), child.bytes);
  EXPECT_EQ(6u, child.tag);
  // A number of this process that names no window, and one of no process.
  EXPECT_EQ(2, RunPeer({"sendto", QString::number(reinterpret_cast<uintptr_t>(child.m_hWnd) + 4000), "00"}));
  EXPECT_EQ(2, RunPeer({"sendto", "4660", "00"}));
  child.DestroyWindow();
  EXPECT_EQ(2, RunPeer({"sendto", number, "00"}));
  // Still one: none of the failed sends may have reached the child.
  EXPECT_EQ(1, child.received);
  top.DestroyWindow();
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

TEST(WindowIpcTest, EveryTopLevelWindowOfAClassIsListedWithTitleProcessAndVisibility) {
  const std::string cls = "KitIpcEnum" + std::to_string(::getpid());
  ASSERT_NE(0, RegisterWindowClass(cls.c_str()));
  CWnd shown;
  CWnd hidden;
  CWnd other;
  ASSERT_TRUE(shown.CreateEx(0, cls.c_str(), "Xolva(1.0.0.1)", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  // The title has bytes outside ASCII, which must come through both the local list and the
  // helper's output unchanged.
  ASSERT_TRUE(hidden.CreateEx(0, cls.c_str(), "Xolva\xd3\xc3\xbb\xa7", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  ASSERT_TRUE(other.CreateEx(0, nullptr, "not of the class", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  CWnd child;
  // Has the right class but is a child window, so it must not be listed.
  ASSERT_TRUE(child.CreateEx(0, cls.c_str(), "child", WS_CHILD, CRect(0, 0, 10, 10), &shown, 5));
  shown.ShowWindow(SW_SHOW);

  // Here: both top-level windows of the class, nothing else.
  std::vector<ClassWindowInfo> local = EnumClassWindows(cls.c_str());
  ASSERT_EQ(2u, local.size());
  for (const ClassWindowInfo& w : local) {
    EXPECT_EQ(static_cast<DWORD>(::getpid()), w.processId);
    // Only one of the two windows was shown, so visible must be true for that one and false for
    // the other.
    EXPECT_EQ(w.hWnd == shown.m_hWnd, w.visible);
    EXPECT_EQ(w.hWnd == shown.m_hWnd ? "Xolva(1.0.0.1)" : "Xolva\xd3\xc3\xbb\xa7", w.title);
  }

  // From another program, in any case of the class name.
  QProcess peer;
  std::string lowered = cls;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  peer.start(QCoreApplication::applicationDirPath() + "/plat_ui_peer", {"enum", QString::fromStdString(lowered)});
  ASSERT_TRUE(peer.waitForStarted(5000));
  ASSERT_TRUE(testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000));
  std::string out = peer.readAllStandardOutput().toStdString();
  const std::string pid = std::to_string(::getpid());
  // Each output line is the process id, 1 or 0 for visible, and the title.
  EXPECT_NE(out.find(pid + " 1 Xolva(1.0.0.1)\n"), std::string::npos) << out;
  EXPECT_NE(out.find(pid + " 0 Xolva\xd3\xc3\xbb\xa7\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("child"), std::string::npos) << out;
  // Two line ends mean two windows, which also rules out the one of another class.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;

  EXPECT_TRUE(EnumClassWindows(("KitNoSuchClass" + pid).c_str()).empty());
  child.DestroyWindow();
  other.DestroyWindow();
  hidden.DestroyWindow();
  shown.DestroyWindow();
  EXPECT_TRUE(EnumClassWindows(cls.c_str()).empty());
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

TEST(WindowIpcTest, EveryTopLevelWindowOfAProcessIsListedOnceWhateverItsClass) {
  const std::string pid = std::to_string(::getpid());
  const std::string first = "KitIpcProcA" + pid;
  const std::string second = "KitIpcProcB" + pid;
  ASSERT_NE(0, RegisterWindowClass(first.c_str()));
  ASSERT_NE(0, RegisterWindowClass(second.c_str()));
  CWnd a;
  CWnd b;
  CWnd plain;
  ASSERT_TRUE(a.CreateEx(0, first.c_str(), "first", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  ASSERT_TRUE(b.CreateEx(0, second.c_str(), "second", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  ASSERT_TRUE(plain.CreateEx(0, nullptr, "plain", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  CWnd child;
  ASSERT_TRUE(child.CreateEx(0, first.c_str(), "child", WS_CHILD, CRect(0, 0, 10, 10), &a, 5));
  a.ShowWindow(SW_SHOW);

  // The two classed windows and the plain one count, the child does not. The count covers the
  // whole process, so a top-level window left over from another test would break it.
  EXPECT_EQ(3u, EnumProcessWindows(static_cast<DWORD>(::getpid())).size());

  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/plat_ui_peer", {"enumpid", QString::fromStdString(pid)});
  ASSERT_TRUE(peer.waitForStarted(5000));
  ASSERT_TRUE(testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000));
  std::string out = peer.readAllStandardOutput().toStdString();
  std::vector<std::string> lines;
  // Cuts the output at each line break; text after the last one would be dropped.
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  // The order of the listing is not part of the check, so the lines are sorted before they are
  // compared.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ((std::vector<std::string>{"0 plain", "0 second", "1 first"}), lines) << out;

  EXPECT_TRUE(EnumProcessWindows(0).empty());
  child.DestroyWindow();
  plain.DestroyWindow();
  b.DestroyWindow();
  a.DestroyWindow();
  // A class can be unregistered only once its windows are gone, hence the destroy calls first.
  EXPECT_TRUE(UnregisterClass(first.c_str()));
  EXPECT_TRUE(UnregisterClass(second.c_str()));
}

}  // namespace
