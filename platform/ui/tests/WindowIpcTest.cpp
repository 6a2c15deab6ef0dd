#include "platform/ui/WindowIpc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <string>

#include "testing/common/WaitFor.h"

namespace {

class CopyTarget : public CWnd {
 public:
  CopyTarget() {
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      tag = cds->dwData;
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
  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/plat_ui_peer", args);
  if (!peer.waitForStarted(5000)) return -1;
  if (!testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000)) {
    peer.kill();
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
    const auto b = static_cast<unsigned char>((i * 37 + 11) & 0xFF);  // zero bytes and high bytes included
    payload.push_back(static_cast<char>(b));
    hex += QString::asprintf("%02x", b);
  }
  EXPECT_EQ(0, RunPeer({"send", QString::fromStdString(cls), "Xolva", hex}));
  EXPECT_EQ(1, target.received);
  EXPECT_EQ(0x1234u, target.tag);
  EXPECT_EQ(payload, target.bytes);
  // Wrong title and missing class are "not found".
  EXPECT_EQ(2, RunPeer({"send", QString::fromStdString(cls), "Other", "00"}));
  EXPECT_EQ(2, RunPeer({"send", "KitNoSuchClass" + QString::number(::getpid()), "-", "00"}));
  EXPECT_EQ(nullptr, ::FindWindow(("KitNoSuchClass" + std::to_string(::getpid())).c_str(), nullptr));
  target.DestroyWindow();
  EXPECT_EQ(2, RunPeer({"send", QString::fromStdString(cls), "-", "00"}));
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

}  // namespace
