// The table window's test fixture: a desk whose requests are recorded, a
// game module's window that draws markers and records what reaches it, and
// a fixture that opens them as a game does, over a working folder of its
// own, with skins changed key by key.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "platform/core/Tick.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/DeskState.h"

namespace tablekit_test {

using testing_support::WaitFor;
namespace fs = std::filesystem;

inline constexpr char kSkin1[] = "Share/image/BaseGame/Skin1/";

inline std::string Le(uint64_t v, int width) {
  std::string s(width, '\0');
  for (int i = 0; i < width; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string Msg(uint16_t id, const std::string& body) { return Le(body.size() + 4, 2) + Le(id, 2) + body; }

inline deskhost::DeskPlayer Player(uint32_t id, const std::string& name, uint16_t roomChair, uint8_t seated,
                            uint8_t level = 0) {
  deskhost::DeskPlayer p;
  p.userId = id;
  p.nickname = name;
  p.roomChair = roomChair;
  p.seated = seated;
  p.userKind = level;
  return p;
}

class TestDesk : public CBaseGameDesk {
 public:
  TestDesk(std::string state, std::shared_ptr<bool> deleted)
      : CBaseGameDesk(state.data(), static_cast<int>(state.size())), deleted_(std::move(deleted)) {}
  ~TestDesk() override { *deleted_ = true; }
  std::vector<std::string> sent;
  void SetRounds(int n) { m_nRoundNum = n; }
  void Feed(const std::string& message) {
    std::vector<uint32_t> aligned((message.size() + 3) / 4 + 1, 0);
    std::memcpy(aligned.data(), message.data(), message.size());
    ProcessSingleMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(message.size()));
  }
  // The messages sent with this id.
  std::vector<std::string> SentWith(uint16_t id) const {
    std::vector<std::string> out;
    for (const std::string& m : sent)
      if (m.size() >= 4 && static_cast<uint8_t>(m[2]) == (id & 0xFF) && static_cast<uint8_t>(m[3]) == (id >> 8))
        out.push_back(m);
    return out;
  }

 protected:
  int SendToDeskServer(const void* data, int size) override {
    sent.emplace_back(static_cast<const char*>(data), size);
    return size;
  }

 private:
  std::shared_ptr<bool> deleted_;
};

// A game module's window: draws text and a marker pixel, records the desk's
// mouse events and the system commands it is sent.
class TestGameDlg : public CBaseGameDlg {
 public:
  using CBaseGameDlg::CBaseGameDlg;
  int deskDraws = 0;
  int titleDraws = 0;
  COLORREF marker = RGB(1, 2, 3);
  std::vector<std::pair<std::string, CPoint>> events;
  std::vector<UINT> sysCommands;
  bool recordSysCommands = false;

  using CBaseGameDlg::m_bZoomed;
  // The notices posted to the window, by message.
  std::map<UINT, int> notices;

 protected:
  void DrawGameDesk(CDC* dc) override {
    ++deskDraws;
    dc->TextOut(40, 40, "WWWWWWWW");
    dc->SetPixel(0, 0, marker);
  }
  void DrawTitle(CDC* dc) override {
    ++titleDraws;
    CBaseGameDlg::DrawTitle(dc);
  }
  void OnDeskLButtonDown(UINT, CPoint p) override { events.emplace_back("LDown", p); }
  void OnDeskRButtonUp(UINT, CPoint p) override { events.emplace_back("RUp", p); }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message >= 51025 && message <= 51029) ++notices[message];
    return CBaseGameDlg::WindowProc(message, w, l);
  }
  void OnSysCommand(UINT id, LPARAM l) override {
    if (recordSysCommands) {
      sysCommands.push_back(id);
      return;
    }
    CBaseGameDlg::OnSysCommand(id, l);
  }
};

class GameWindowTest : public ::testing::Test {
 protected:
  // The game's end quits the application's loop; once quit, every later
  // loop would end at once. Ends queued by a test run here, and a loop of
  // the application's own that ends last clears the quit again.
  static void Drain() {
    bool last = false;
    QTimer::singleShot(0, [&last] {
      last = true;
      QCoreApplication::exit(0);
    });
    while (!last) QCoreApplication::exec();
  }

  void SetUp() override {
    Drain();
    char tmpl[] = "/tmp/tablekit-window-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The game's working folder: the program's pictures and a lobby folder
    // of its own.
    fs::create_symlink(fs::path(TABLEKIT_PROGRAM_FOLDER) / "Share", root_ / "Share");
    fs::create_directories(root_ / "lobby");
    // The lobby's configuration of this test: no web site yet.
    std::ofstream(root_ / "lobby" / "config.ini") << "[Web]\r\n";
    // Relative files the suite reads are looked up here first.
    const char* root = std::getenv("TALVO_DATA_ROOT");
    savedRoot_ = root ? std::optional<std::string>(root) : std::nullopt;
    ::setenv("TALVO_DATA_ROOT", root_.c_str(), 1);
    fs::create_directories(root_ / "skins");
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    config_ = (root_ / "game.ini").string();
    host_ = std::make_unique<deskhost::DeskHost>();
    ASSERT_TRUE(host_->Listen("127.0.0.1"));
  }

  void TearDown() override {
    if (window_ && window_->GetSafeHwnd() && desk_->GetGameDlg() == window_) {
      delete desk_;  // deletes the window still bound to it
    } else {
      delete window_;
      if (!*deskDeleted_) delete desk_;
    }
    host_.reset();
    Drain();
    desk_ = nullptr;
    window_ = nullptr;
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (savedRoot_)
      ::setenv("TALVO_DATA_ROOT", savedRoot_->c_str(), 1);
    else
      ::unsetenv("TALVO_DATA_ROOT");
    ASSERT_EQ(::chdir("/"), 0);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Desk 2 of room "房间A", four chairs: the own player (100) seated in
  // chair 1, Bob (200) in chair 2.
  deskhost::DeskDescription Desk() {
    deskhost::DeskDescription d;
    d.gameId = 7;
    d.roomName = "房间A";
    d.deskIndex = 2;
    d.configPath = config_;
    d.listenPort = host_->Port();
    d.chairs.resize(4);
    d.self = Player(100, "Me", 9, 1);
    d.chairs[1].seated = d.self;
    d.chairs[2].seated = Player(200, "Bob", 10, 1);
    return d;
  }

  // A copy of the default skin in skins/<name>/ with keys changed (a null
  // value removes the key) and files left out.
  std::string Skin(const char* name, const std::vector<std::vector<const char*>>& keys,
                   const std::vector<std::string>& without = {}) {
    const fs::path dir = root_ / "skins" / name;
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(fs::path(TABLEKIT_PROGRAM_FOLDER) / kSkin1)) {
      const std::string file = e.path().filename().string();
      bool skip = false;
      for (const std::string& w : without) skip |= w == file;
      if (!skip) {
        fs::copy_file(e.path(), dir / file);
      }
    }
    const std::string ini = (dir / "skin.ini").string();
    for (const auto& k : keys) WritePrivateProfileStringA(k[0], k[1], k[2], ini.c_str());
    return dir.string() + "/";
  }

  // Opens the window as a game module does, with the skin folder (empty: the
  // default one), and shows it.
  void Open(const deskhost::DeskDescription& d, const std::string& skin = "", bool exposed = true) {
    if (!skin.empty()) WritePrivateProfileStringA("Skin", "DefaultSkin", skin.c_str(), config_.c_str());
    deskDeleted_ = std::make_shared<bool>(false);
    desk_ = new TestDesk(deskhost::BuildDeskState(d), deskDeleted_);
    ASSERT_TRUE(desk_->IsStateValid());
    window_ = new TestGameDlg(desk_);
    window_->SetGameName("掷骰子");
    desk_->Initialize(window_);
    ASSERT_TRUE(window_->GetSafeHwnd());
    window_->ShowWindow(SW_SHOW);
    if (exposed) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->GetWidget()));
    }
    desk_->sent.clear();
  }

  QImage Render(const char* name) { return tablekit_test::RenderAndKeep(window_, name); }

  // Every visible control of `ids` lies inside the window, is not covered
  // and shows a picture or caption: pixels of more than one colour.
  void ExpectControlsUsable(CWnd* parent, const std::vector<UINT>& ids) {
    CRect client;
    parent->GetClientRect(&client);
    for (UINT id : ids) {
      CWnd* child = parent->GetDlgItem(id);
      ASSERT_NE(child, nullptr) << id;
      if (!child->IsWindowVisible()) continue;
      CRect r;
      child->GetWindowRect(&r);
      parent->ScreenToClient(&r);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << "control " << id << " outside";
      EXPECT_EQ(plat::ui::UserMove(child, r.Width() / 2, r.Height() / 2), child->IsWindowEnabled() ? "" : "disabled")
          << "control " << id;
      const QImage own = plat::ui::RenderToImage(child);
      const QRgb first = own.pixel(own.width() / 2, own.height() / 2);
      int other = 0;
      for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) other += Rgb(own.pixel(x, y)) != Rgb(first);
      EXPECT_GT(other, 10) << "control " << id << " shows nothing";
    }
  }

  static std::vector<UINT> TitleButtons() {
    return {IDC_GAME_BTN_CLOSE, IDC_GAME_BTN_MAXIMIZE, IDC_GAME_BTN_MAXRESTORE, IDC_GAME_BTN_MINIMIZE,
            IDC_GAME_BTN_BANK,  IDC_GAME_BTN_SETTING,  IDC_GAME_BTN_HELP};
  }

  static int IniInt(const std::string& file, const char* section, const char* key) {
    char buf[32] = {};
    if (!GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file.c_str())) return -1;
    return std::atoi(buf);
  }

  fs::path root_;
  std::optional<std::string> savedRoot_;
  std::string config_;
  std::unique_ptr<deskhost::DeskHost> host_;
  std::shared_ptr<bool> deskDeleted_;
  TestDesk* desk_ = nullptr;
  TestGameDlg* window_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
};

}  // namespace tablekit_test
