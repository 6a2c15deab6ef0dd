// The table window with its audio and video, for tests that load an engine
// library under the engine's name: a working folder of its own (the
// program's pictures linked in, a lobby folder, a skin with video frames),
// a desk connected to the desk-server stand-in, and a window that records
// its system messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/tablebase/AVShow.h"
#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/PlayerAVDlg.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "platform/sys/PrivateProfile.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/DeskState.h"

namespace tablekit_test {

namespace fs = std::filesystem;

inline std::string Le(uint64_t v, int width) {
  std::string s(width, '\0');
  for (int i = 0; i < width; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string Msg(uint16_t id, const std::string& body) { return Le(body.size() + 4, 2) + Le(id, 2) + body; }

inline deskhost::DeskPlayer AVPlayer(uint32_t id, const std::string& name, uint16_t roomChair, uint8_t seated) {
  deskhost::DeskPlayer p;
  p.userId = id;
  p.nickname = name;
  p.roomChair = roomChair;
  p.seated = seated;
  return p;
}

class AVDesk : public CBaseGameDesk {
 public:
  AVDesk(std::string state) : CBaseGameDesk(state.data(), static_cast<int>(state.size())) {}
  int ProcessSingleMessage(msg_header* msg) override { return CBaseGameDesk::ProcessSingleMessage(msg, msg->size); }
};

// A game module's window that notes its system messages as printed and
// the seat panels' calls of its placing hook.
class AVGameDlg : public CBaseGameDlg {
 public:
  using CBaseGameDlg::CBaseGameDlg;
  std::vector<std::string> sysMessages;
  std::vector<std::pair<DWORD, int>> panelMoves;

  void UpdateAvWndPos(DWORD chair, int state) override { panelMoves.emplace_back(chair, state); }

  void InsertSysMessage(const char* format, ...) override {
    char buf[4096];
    va_list a;
    va_start(a, format);
    std::vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    sysMessages.emplace_back(buf);
  }

 protected:
  void DrawGameDesk(CDC*) override {}
};

class TableAVTest : public ::testing::Test {
 protected:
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
    char tmpl[] = "/tmp/tablekit-av-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The program's pictures and sounds, linked in one by one below
    // "Share/image", so a test can add players' show pictures there.
    const fs::path share = fs::path(TABLEKIT_PROGRAM_FOLDER) / "Share";
    fs::create_directories(root_ / "Share" / "image");
    for (const auto& e : fs::directory_iterator(share))
      if (e.path().filename() != "image") fs::create_symlink(e.path(), root_ / "Share" / e.path().filename());
    for (const auto& e : fs::directory_iterator(share / "image"))
      fs::create_symlink(e.path(), root_ / "Share" / "image" / e.path().filename());
    fs::create_directories(root_ / "lobby");
    fs::create_directories(root_ / "skins");
    std::ofstream(root_ / "lobby" / "config.ini") << "[AVSetting]\r\n";
    const char* dataRoot = std::getenv("TALVO_DATA_ROOT");
    savedRoot_ = dataRoot ? std::optional<std::string>(dataRoot) : std::nullopt;
    ::setenv("TALVO_DATA_ROOT", root_.c_str(), 1);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    config_ = (root_ / "game.ini").string();
    log_ = (root_ / "mevo.log").string();
    ::setenv("FAKEMEVO_LOG", log_.c_str(), 1);
    for (const char* v : {"FAKEMEVO_NO_MANAGER", "FAKEMEVO_VIDEO_FAILS", "FAKEMEVO_AUDIO_FAILS", "FAKEMEVO_INCOMING",
                          "FAKEMEVO_IDLE"})
      ::unsetenv(v);
    host_ = std::make_unique<deskhost::DeskHost>();
    ASSERT_TRUE(host_->Listen("127.0.0.1"));
  }

  void TearDown() override {
    Close();
    host_.reset();
    Drain();
    ::unsetenv("FAKEMEVO_LOG");
    if (savedRoot_)
      ::setenv("TALVO_DATA_ROOT", savedRoot_->c_str(), 1);
    else
      ::unsetenv("TALVO_DATA_ROOT");
    ASSERT_EQ(::chdir("/"), 0);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Destroys the window (its desk goes with it).
  void Close() {
    if (window_ && window_->GetSafeHwnd()) {
      // As the game's end does: the window's destruction deletes the desk.
      window_->DestroyWindow();
      delete window_;
    } else {
      delete window_;
      delete desk_;
    }
    desk_ = nullptr;
    window_ = nullptr;
    Drain();
  }

  // A desk of `chairs` chairs, the own player (100 + own chair) at `own`;
  // seated[i] tells which other chairs hold a player (100 + i, "P<i>").
  deskhost::DeskDescription Desk(int chairs, int own, const std::vector<bool>& seated, bool spectator = false) {
    deskhost::DeskDescription d;
    d.roomName = "房间A";
    d.deskIndex = 0;
    d.configPath = config_;
    d.listenPort = host_->Port();
    d.chairs.resize(chairs);
    for (int i = 0; i < chairs; ++i)
      if (i < static_cast<int>(seated.size()) && seated[i] && (i != own || spectator))
        d.chairs[i].seated = AVPlayer(100 + i, "P" + std::to_string(i), static_cast<uint16_t>(i), 1);
    if (spectator) {
      d.self = AVPlayer(900, "Watcher", static_cast<uint16_t>(own), 0);
      d.chairs[own].watchers.push_back(d.self);
      if (!d.chairs[own].seated) d.chairs[own].seated = AVPlayer(100 + own, "P" + std::to_string(own), static_cast<uint16_t>(own), 1);
    } else {
      d.self = AVPlayer(100 + own, "Me", static_cast<uint16_t>(own), 1);
      d.chairs[own].seated = d.self;
    }
    return d;
  }

  // The default skin with a video frame and its four controls for every
  // relative position 0-3 down the side panel, plus `extra` keys. The
  // panel's own player information, player list and chat output are not
  // shown, since the frames take their place; the chat output, which a
  // message brings up again, lies over the desk.
  std::string AVSkin(const std::vector<std::vector<const char*>>& extra = {}) {
    const fs::path dir = root_ / "skins" / "av";
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(fs::path(TABLEKIT_PROGRAM_FOLDER) / "Share/image/BaseGame/Skin1/"))
      fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    const std::string ini = (dir / "skin.ini").string();
    for (int i = 0; i < 4; ++i) {
      const int top = 40 + 136 * i;
      auto put = [&](const char* key, const std::string& value) {
        WritePrivateProfileStringA("AudioVideo", (key + std::to_string(i)).c_str(), value.c_str(), ini.c_str());
      };
      put("VideoRect", "604," + std::to_string(top) + ",764," + std::to_string(top + 120));
      put("VideoBtnPos", "770," + std::to_string(top));
      put("AudioBtnPos", "770," + std::to_string(top + 24));
      put("PhotoBtnPos", "770," + std::to_string(top + 48));
      put("ZoomBtnPos", "770," + std::to_string(top + 72));
    }
    WritePrivateProfileStringA("UesrInfo", "DispDlg", "0", ini.c_str());
    WritePrivateProfileStringA("PlayerList", "DispDlg", "0", ini.c_str());
    WritePrivateProfileStringA("GameChat", "DispOutputDlg", "0", ini.c_str());
    WritePrivateProfileStringA("GameChat", "OutputRect", "20,432,212,560", ini.c_str());
    for (const auto& k : extra) WritePrivateProfileStringA(k[0], k[1], k[2], ini.c_str());
    return dir.string() + "/";
  }

  // Show pictures for every player (records carry show number 0): a
  // background of `colour`, 40 x 30.
  void ShowPictures(QRgb colour) {
    const fs::path dir = root_ / "Share" / "image" / "Show" / "Bk";
    fs::create_directories(dir);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    img.save(QString::fromStdString((dir / "0.png").string()));
  }

  void Setting(const char* key, const char* value) {
    WritePrivateProfileStringA("AVSetting", key, value, "lobby/config.ini");
  }

  void Open(const deskhost::DeskDescription& d, const std::string& skin) {
    WritePrivateProfileStringA("Skin", "DefaultSkin", skin.c_str(), config_.c_str());
    desk_ = new AVDesk(deskhost::BuildDeskState(d));
    ASSERT_TRUE(desk_->IsStateValid());
    window_ = new AVGameDlg(desk_);
    window_->SetGameName("掷骰子");
    desk_->Initialize(window_);
    ASSERT_TRUE(window_->GetSafeHwnd());
    window_->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->GetWidget()));
    ASSERT_TRUE(testing_support::WaitFor([&] { return host_->Connected() && desk_->IsConnected(); }));
  }

  fs::path root_;
  std::optional<std::string> savedRoot_;
  std::string config_;
  std::string log_;
  std::unique_ptr<deskhost::DeskHost> host_;
  AVDesk* desk_ = nullptr;
  AVGameDlg* window_ = nullptr;
};

}  // namespace tablekit_test
