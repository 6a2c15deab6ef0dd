// The world of the call plug-in's window tests: a recording host with the
// contact 乙 (10002, face 3, look 0 red and look 2 blue) and a ROOTDIR in a
// scratch folder, the default skin, the sound pipe's requests recorded
// instead of played, answered prompts, recorded sounds and shell, and a call
// window that keeps the messages it is posted or sent.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/call/Pipe.h"
#include "testing/common/KitDiagnostics.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

namespace calltest {

// A new channel manager for the own user `uin` on loopback, on a run of
// sixteen free ports.
inline void FreshChannelManager(DWORD uin) {
  CUDPChannelManager::Release();
  CUDPChannelManager& m = CUDPChannelManager::getInstance();
  m.SetMyUin(uin);
  m.SetInterIP(0x7F000001);
  const unsigned int base = chantest::FreePortRun(16);
  ASSERT_NE(base, 0u);
  m.SetBeginPort(base);
  m.SetEndPort(base + 15);
}

constexpr DWORD kPeer = 10002;

// The call window: every message of the ids it listens to, in order.
class CallWnd : public CWnd {
 public:
  explicit CallWnd(std::vector<UINT> ids) {
    for (UINT id : ids) {
      OnMessage(id, [this, id](WPARAM w, LPARAM l) -> LRESULT {
        std::lock_guard<std::mutex> hold(lock);
        got.emplace_back(id, w, l);
        return 0;
      });
    }
    CreateEx(0, nullptr, "call", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  }
  ~CallWnd() override {
    if (GetSafeHwnd()) DestroyWindow();
  }
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> Got() {
    std::lock_guard<std::mutex> hold(lock);
    return got;
  }
  std::mutex lock;
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
};

class CallWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path().toStdString() + "/";
    host.SetRootDir(root);
    peer.number = kPeer;
    peer.nickname = "乙";
    peer.face = 3;
    peer.setValid(true);
    host.AddContact(peer);
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(qRgb(230, 20, 20));
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(qRgb(20, 20, 230));
    m_red = plat::ui::IconFromImage(red);
    m_blue = plat::ui::IconFromImage(blue);
    host.SetFaceIcon(0, m_red);
    host.SetFaceIcon(2, m_blue);
    CPipe::SetRequestHook([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(pipeLock);
      pipe.push_back(line);
    });
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    host.ClearCalls();
  }
  void TearDown() override {
    CPipe::SetRequestHook(nullptr);
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    ::DestroyIcon(m_red);
    ::DestroyIcon(m_blue);
  }
  std::vector<std::string> Pipe() {
    std::lock_guard<std::mutex> hold(pipeLock);
    return pipe;
  }
  void ClearPipe() {
    std::lock_guard<std::mutex> hold(pipeLock);
    pipe.clear();
  }
  // The pipe's request to play tone `file` of the sound folder on the mapper.
  std::string PlayOf(const std::string& file) { return "PlayFile " + root + "sound\\" + file + " -1"; }
  size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    size_t n = 0;
    for (const auto& l : lines) n += l == line ? 1 : 0;
    return n;
  }
  static std::string Text(CWnd* dlg, UINT id) {
    CString s;
    if (CWnd* item = dlg->GetDlgItem(static_cast<int>(id))) item->GetWindowText(s);
    return std::string(s);
  }
  static bool Visible(CWnd* dlg, UINT id) {
    CWnd* item = dlg->GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowVisible();
  }
  static bool Enabled(CWnd* dlg, UINT id) {
    CWnd* item = dlg->GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
  }
  static void Click(CWnd* dlg, UINT id) {
    ASSERT_EQ("", plat::ui::UserClickItem(dlg, static_cast<int>(id))) << id;
  }
  // Ticks of a window's timer, as the timer delivers them.
  static void Tick(CWnd* wnd, UINT_PTR id, int times) {
    for (int i = 0; i < times; ++i) ::PostMessage(wnd->GetSafeHwnd(), WM_TIMER, id, 0);
  }

  QTemporaryDir dir;
  std::string root;
  testing_support::FailOnKitDiagnostics kitChecked;
  RecordingHost host;
  IMContact peer;
  HICON m_red = nullptr;
  HICON m_blue = nullptr;
  std::mutex pipeLock;
  std::vector<std::string> pipe;
  plat::ui::RecordingAnswerer answers;
  plat::media::RecordingSounds sounds;
  plat::ui::RecordingShell shell;
};

}  // namespace calltest
