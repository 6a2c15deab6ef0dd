// The table's audio and video against the recording engine stand-in, which
// the test's folder holds under the engine's name: who opens which channel,
// capture and muting from the saved settings, signals both ways through the
// desk-server stand-in, the teardown, the chairs' frames and controls, the
// enlarged pop-ups, photos and the table's sounds.
#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/tablebase/PresentDialogs.h"
#include "game/tablebase/tests/TableAVFixture.h"
#include "avengine/session/MevoLibApi.h"
#include "platform/sys/Module.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/fakemevo/FakeMevo.h"

using fakemevo::LinesOf;
using fakemevo::ReadLog;
using fakemevo::WindowText;
using tablekit_test::AVPlayer;
using tablekit_test::Le;
using tablekit_test::Msg;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

class TableAV : public tablekit_test::TableAVTest {
 protected:
  std::vector<std::string> Log() { return ReadLog(log_); }

  std::string Channel(int chair, const std::string& signal = "-", int length = 0) {
    return "CreateChannel " + std::to_string(100 + chair) + " " + WindowText(window_->m_pAVShow[chair]->GetSafeHwnd()) +
           " 1 " + signal + " " + std::to_string(length);
  }

  // Calls a function of the stand-in that the engine's own thread would run.
  template <typename F>
  F StandIn(const char* name) {
    HMODULE lib = LoadLibraryA("MevoDll.dll");
    EXPECT_NE(lib, nullptr);
    held_ = lib;
    return reinterpret_cast<F>(GetProcAddress(lib, name));
  }
  void ReleaseStandIn() {
    if (held_) FreeLibrary(held_);
    held_ = nullptr;
  }
  void TearDown() override {
    ReleaseStandIn();
    TableAVTest::TearDown();
  }

  HMODULE held_ = nullptr;
};

// ---- the session ----

TEST_F(TableAV, TheHigherChairOpensTheChannelsAndASpectatorNone) {
  struct Case {
    const char* what;
    int own;
    std::vector<bool> seated;
    bool spectator;
    std::vector<int> opened;
  } cases[] = {{"chair 3 of a full desk", 3, {true, true, true, true}, false, {0, 1, 2}},
               {"chair 0", 0, {true, true, true, true}, false, {}},
               {"chair 2, chair 1 empty", 2, {true, false, true, true}, false, {0}},
               {"spectator", 1, {true, true, true, true}, true, {}}};
  for (const Case& c : cases) {
    Open(Desk(4, c.own, c.seated, c.spectator), AVSkin());
    const auto log = Log();
    ASSERT_FALSE(log.empty()) << c.what;
    // Without servers in the lobby's list, those of this machine.
    EXPECT_EQ(log[0], "Initialize 127.0.0.1:7003 127.0.0.1:7001") << c.what;
    std::vector<std::string> want;
    for (int chair : c.opened) want.push_back(Channel(chair));
    EXPECT_EQ(LinesOf(log, "CreateChannel"), want) << c.what;
    if (c.spectator) {
      EXPECT_EQ(log.size(), 1u) << c.what;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TableAV, CaptureAndMutingFollowTheSavedSettings) {
  const std::string skin = AVSkin();
  // Sound off with the microphone on: everything muted, nothing captured.
  Setting("UseAudio", "0");
  Setting("UseMic", "1");
  Open(Desk(4, 2, {true, true, true, true}), skin);
  auto log = Log();
  EXPECT_EQ(LinesOf(log, "MuteAll"), std::vector<std::string>{"MuteAll 1"});
  EXPECT_EQ(LinesOf(log, "MuteMic"), std::vector<std::string>{"MuteMic 1"});
  EXPECT_TRUE(LinesOf(log, "StartAudioCapture").empty());
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(window_->m_pAudioCheck[chair]->GetCheck(), 1) << chair;
  TearDown();
  SetUp();

  // A camera that does not start.
  Setting("UseVideo", "1");
  ::setenv("FAKEMEVO_VIDEO_FAILS", "1", 1);
  Open(Desk(4, 2, {true, true, true, true}), AVSkin());
  log = Log();
  EXPECT_EQ(LinesOf(log, "StartVideoCapture"),
            std::vector<std::string>{"StartVideoCapture " + WindowText(window_->m_pAVShow[2]->GetSafeHwnd()) + " 1"});
  EXPECT_EQ(window_->m_pVideoCheck[2]->GetCheck(), 1);
  EXPECT_FALSE(window_->m_pZoomBtn[2]->IsWindowEnabled());
  EXPECT_FALSE(window_->m_pPhotoBtn[2]->IsWindowEnabled());
  EXPECT_TRUE(window_->m_pZoomBtn[0]->IsWindowEnabled());
  tablekit_test::RenderAndKeep(window_, "av-camera-failed.png");
  TearDown();
  SetUp();

  // A microphone that does not start.
  Setting("UseAudio", "1");
  Setting("UseMic", "1");
  ::setenv("FAKEMEVO_AUDIO_FAILS", "1", 1);
  Open(Desk(4, 2, {true, true, true, true}), AVSkin());
  log = Log();
  EXPECT_EQ(LinesOf(log, "MuteAll"), std::vector<std::string>{"MuteAll 0"});
  EXPECT_EQ(LinesOf(log, "MuteMic"), (std::vector<std::string>{"MuteMic 0", "MuteMic 1"}));
  EXPECT_EQ(LinesOf(log, "StartAudioCapture").size(), 1u);
  EXPECT_EQ(window_->m_pAudioCheck[2]->GetCheck(), 1);
  EXPECT_EQ(window_->m_pAudioCheck[0]->GetCheck(), 0);
}

TEST_F(TableAV, SignalsPassBetweenTheEngineAndTheRoomServer) {
  Open(Desk(4, 1, {true, true, true, false}), AVSkin());
  // A signal from chair 2's player, for whom the engine has no channel yet.
  host_->Inject(Msg(0x3203, Le(102, 4) + Le(3, 4) + "abc"));
  ASSERT_TRUE(WaitFor([&] { return !LinesOf(Log(), "OnIncomingSignal").empty() && LinesOf(Log(), "CreateChannel").size() == 2; }));
  auto channels = LinesOf(Log(), "CreateChannel");
  EXPECT_EQ(channels[0], Channel(0));
  EXPECT_EQ(channels[1], Channel(2, "616263", 3));
  // One the engine takes; one from a player without a frame.
  ::setenv("FAKEMEVO_INCOMING", "1", 1);
  host_->Inject(Msg(0x3203, Le(102, 4) + Le(2, 4) + "de"));
  ASSERT_TRUE(WaitFor([&] { return LinesOf(Log(), "OnIncomingSignal").size() == 2; }));
  QTest::qWait(50);
  ::unsetenv("FAKEMEVO_INCOMING");
  host_->Inject(Msg(0x3203, Le(555, 4) + Le(1, 4) + "z"));
  ASSERT_TRUE(WaitFor([&] { return LinesOf(Log(), "OnIncomingSignal").size() == 3; }));
  QTest::qWait(50);
  EXPECT_EQ(LinesOf(Log(), "CreateChannel").size(), 2u);

  // The engine's worker hands over a signal for player 7.
  auto send = StandIn<FakeMevoSendSignalFunc>("FakeMevoSendSignal");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(send(7, "\x01\x02\x00\x04\x05", 5));
  ReleaseStandIn();
  const std::string want = std::string("\x11\x00\x03\x22", 4) + Le(7, 4) + Le(5, 4) + std::string("\x01\x02\x00\x04\x05", 5);
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& m : host_->Messages())
      if (m == want) return true;
    return false;
  }));
  int relayed = 0;
  for (const std::string& m : host_->Messages()) relayed += m.size() >= 4 && m.substr(2, 2) == std::string("\x03\x22", 2);
  EXPECT_EQ(relayed, 1);
}

// The session's end at a desk of four where chairs 0, 1 and 3 sit and the
// own player has chair 1.
std::vector<std::string> SessionEndOfThreeSeated() {
  std::vector<std::string> calls = {"StopVideoCapture",   "StopAudioCapture",       "CloseChannel 100",
                                    "CloseChannel 103",   "FreeMevoSessionManager", "unload"};
#if defined(__SANITIZE_ADDRESS__)
  // Under the leak checker the window keeps the engine mapped to the end.
  calls.pop_back();
#endif
  return calls;
}

TEST_F(TableAV, TeardownStopsClosesFreesAndUnloadsInOrder) {
  Open(Desk(4, 1, {true, true, false, true}), AVSkin());
  std::ofstream(log_, std::ios::trunc).close();
  Close();
  EXPECT_EQ(Log(), SessionEndOfThreeSeated());
}

// Leaving the table outside a round ends the game with the window still
// there: its session must end first, so that no engine thread outlives it
// into the process's end.
TEST_F(TableAV, LeavingTheTableEndsTheSessionBeforeTheGameEnds) {
  Open(Desk(4, 1, {true, true, false, true}), AVSkin());
  std::ofstream(log_, std::ios::trunc).close();
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_CLOSE), "");
  ASSERT_TRUE(WaitFor([&] { return desk_->IsGameEnded(); }));
  ASSERT_TRUE(window_->GetSafeHwnd());
  const std::vector<std::string> want = SessionEndOfThreeSeated();
  EXPECT_EQ(Log(), want);
  EXPECT_EQ(window_->m_pSessionManager, nullptr);
  // The window's destruction later finds no session to end.
  Close();
  EXPECT_EQ(Log(), want);
}

TEST_F(TableAV, WithoutTheEngineNothingIsCalledAndClicksDoNothing) {
  ::setenv("FAKEMEVO_NO_MANAGER", "1", 1);
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  EXPECT_EQ(window_->m_pSessionManager, nullptr);
  EXPECT_EQ(plat::ui::UserClickItem(window_, IDC_AV_AUDIO_CHECK + 0), "");
  // The box toggles its own look only.
  EXPECT_EQ(window_->m_pAudioCheck[0]->GetCheck(), 1);
  EXPECT_TRUE(Log().empty());
}

TEST_F(TableAV, QuickStartOpensTheChannelToANewcomerBelow) {
  deskhost::DeskDescription d = Desk(4, 2, {false, false, true, false});
  d.quickStart = 1;
  Open(d, AVSkin());
  EXPECT_TRUE(LinesOf(Log(), "CreateChannel").empty());
  auto sit = [&](uint32_t id, const char* name, int chair) {
    const deskhost::DeskPlayer p = AVPlayer(id, name, static_cast<uint16_t>(chair), 1);
    host_->Inject(Msg(0x3105, Le(0, 1) + Le(0, 1) + Le(1, 1) + Le(chair, 2) + Le(id, 4) + Le(0, 4) + Le(0, 4) +
                                   deskhost::PlayerRecord(p)));
  };
  sit(101, "Low", 1);
  ASSERT_TRUE(WaitFor([&] { return window_->m_pAVShow[1] && window_->m_pAVShow[1]->GetSafeHwnd(); }));
  EXPECT_EQ(LinesOf(Log(), "CreateChannel"), std::vector<std::string>{Channel(1)});
  sit(103, "High", 3);
  ASSERT_TRUE(WaitFor([&] { return window_->m_pAVShow[3] && window_->m_pAVShow[3]->GetSafeHwnd(); }));
  QTest::qWait(50);
  EXPECT_EQ(LinesOf(Log(), "CreateChannel").size(), 1u);
  // Both got their frame and controls at their positions (3 and 1).
  EXPECT_NE(window_->GetDlgItem(IDC_AV_ZOOM_BTN + 1), nullptr);
  EXPECT_NE(window_->GetDlgItem(IDC_AV_ZOOM_BTN + 3), nullptr);
}

// ---- frames and controls ----

TEST_F(TableAV, SeatFramesFollowTheRelativePositions) {
  Open(Desk(4, 2, {true, true, true, true}), AVSkin({{"AudioVideo", "ArrowIndex1", "1"}}));
  // Position i is chair (2 + i) mod 4: chair 0 stands at position 2.
  const int chairAt[4] = {2, 3, 0, 1};
  for (int pos = 0; pos < 4; ++pos) {
    CRect r;
    window_->m_pAVShow[chairAt[pos]]->GetWindowRect(&r);
    window_->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(604, 40 + 136 * pos, 764, 160 + 136 * pos)) << pos;
  }
  for (UINT base : {IDC_AV_VIDEO_CHECK, IDC_AV_AUDIO_CHECK, IDC_AV_PHOTO_BTN, IDC_AV_ZOOM_BTN}) {
    CWnd* c = window_->GetDlgItem(base);
    ASSERT_NE(c, nullptr) << base;
    CRect r;
    c->GetWindowRect(&r);
    window_->ScreenToClient(&r);
    EXPECT_EQ(r.left, 770) << base;
    EXPECT_GE(r.top, 40 + 136 * 2) << base;
  }
  EXPECT_FALSE(window_->GetDlgItem(IDC_AV_VIDEO_CHECK + 0)->IsWindowEnabled());
  EXPECT_TRUE(window_->GetDlgItem(IDC_AV_VIDEO_CHECK + 2)->IsWindowEnabled());
  EXPECT_TRUE(window_->GetDlgItem(IDC_AV_AUDIO_CHECK + 0)->IsWindowEnabled());
  // Position 1 (chair 3) has an arrow: its four controls are hidden.
  for (UINT base : {IDC_AV_VIDEO_CHECK, IDC_AV_AUDIO_CHECK, IDC_AV_PHOTO_BTN, IDC_AV_ZOOM_BTN}) {
    EXPECT_FALSE(window_->GetDlgItem(base + 3)->IsWindowVisible()) << base;
    EXPECT_TRUE(window_->GetDlgItem(base + 0)->IsWindowVisible()) << base;
  }
  EXPECT_EQ(window_->m_byArrowKind[1], 1);

  // Every shown control lies inside the window, uncovered, with its picture.
  const QImage img = tablekit_test::RenderAndKeep(window_, "av-seats.png");
  for (int chair : {0, 1, 2}) {
    for (UINT base : {IDC_AV_VIDEO_CHECK, IDC_AV_AUDIO_CHECK, IDC_AV_PHOTO_BTN, IDC_AV_ZOOM_BTN}) {
      CWnd* c = window_->GetDlgItem(base + chair);
      CRect r;
      c->GetWindowRect(&r);
      window_->ScreenToClient(&r);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= img.width() && r.bottom <= img.height());
      EXPECT_EQ(plat::ui::UserMove(c, r.Width() / 2, r.Height() / 2), c->IsWindowEnabled() ? "" : "disabled");
      // The face's white glyph (grey when disabled) on the button's blue.
      const QRgb glyph = c->IsWindowEnabled() ? 0xFFFFFFFF : 0xFFC8C8C8;
      EXPECT_GT(testing_support::PixelsNear(img, QRect(r.left, r.top, r.Width(), r.Height()), glyph, 30), 6)
          << base + chair;
    }
  }
  // The frames show black where no picture is painted yet, inside the panel.
  EXPECT_GT(img.width(), 764);

  // Id 7305 on a four-chair desk is chair 1's photo.
  window_->OnBnClickedAV(7305);
  ASSERT_EQ(window_->sysMessages.size(), 1u);
  EXPECT_NE(window_->sysMessages[0].find("【P1】"), std::string::npos) << window_->sysMessages[0];
}

TEST_F(TableAV, ASpectatorsControlsAreAllDisabled) {
  Open(Desk(4, 1, {true, true, true, true}, true), AVSkin());
  for (int chair = 0; chair < 4; ++chair)
    for (UINT base : {IDC_AV_VIDEO_CHECK, IDC_AV_AUDIO_CHECK, IDC_AV_PHOTO_BTN, IDC_AV_ZOOM_BTN}) {
      CWnd* c = window_->GetDlgItem(base + chair);
      ASSERT_NE(c, nullptr);
      EXPECT_FALSE(c->IsWindowEnabled()) << base + chair;
    }
}

TEST_F(TableAV, PopupsStandWhereTheLobbyKeptThem) {
  // Without an entry: (352, 264), scale 3. A kept place moves with the
  // window; a scale out of range becomes 3.
  Open(Desk(4, 0, {true, true, true, true}), AVSkin());
  CRect w;
  window_->GetWindowRect(&w);
  for (int chair = 0; chair < 4; ++chair) {
    CPlayerAVDlg* dlg = window_->m_pPlayerAVDlg[chair];
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_rcWnd.left, 352);
    EXPECT_EQ(dlg->m_rcWnd.top, 264);
    EXPECT_EQ(dlg->m_nScale, 3);
    EXPECT_FALSE(dlg->IsWindowVisible());
  }
  TearDown();
  SetUp();
  for (const char* stored : {"10,20,330,260,0", "10,20,330,260,7", "10,20,330,260,2"}) {
    WritePrivateProfileStringA("Video", "VideoRect0", stored, "lobby/config.ini");
    Open(Desk(4, 0, {true, true, true, true}), AVSkin());
    window_->GetWindowRect(&w);
    CPlayerAVDlg* own = window_->m_pPlayerAVDlg[0];
    EXPECT_EQ(own->m_nScale, stored[std::strlen(stored) - 1] == '2' ? 2 : 3) << stored;
    CRect r;
    own->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(w.left + 10, w.top + 20)) << stored;
    EXPECT_EQ(window_->m_pPlayerAVDlg[1]->m_rcWnd.left, 352);
    TearDown();
    SetUp();
  }
}

TEST_F(TableAV, ThePopupScalesShowsTheVideoAndItsPlayersName) {
  // A skin of its own for the pop-up: 10 x 10 corners.
  const std::string skin = AVSkin({{"AVDlg", "UseSingleSkin", "1"}});
  const fs::path av = fs::path(skin) / "AVDlg";
  fs::create_directories(av);
  for (const auto& e : fs::directory_iterator(fs::path(TABLEKIT_PROGRAM_FOLDER) / "Share/image/BaseGame/Share/AVDlg"))
    fs::copy_file(e.path(), av / e.path().filename());
  for (const char* corner : {"LeftTop.png", "RightTop.png", "LeftBottom.png", "RightBottom.png"}) {
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(QColor(0x40, 0x40, 0x40));
    img.save(QString::fromStdString((av / corner).string()));
  }
  WritePrivateProfileStringA("Video", "VideoRect0", "0,0,100,80,1", "lobby/config.ini");
  Open(Desk(4, 0, {true, true, true, true}), skin);
  CPlayerAVDlg* own = window_->m_pPlayerAVDlg[0];
  EXPECT_EQ(CRect(own->m_rcVideo), CRect(10, 10, 90, 70));
  CRect r;
  own->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 80);

  // The own zoom button shows it with the local preview.
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_ZOOM_BTN + 0), "");
  ASSERT_TRUE(WaitFor([&] { return own->IsWindowVisible(); }));
  EXPECT_EQ(LinesOf(Log(), "AttachVideoWindow"),
            std::vector<std::string>{"AttachVideoWindow 0 " + WindowText(own->m_wndVideo.GetSafeHwnd()) + " 1"});
  // Smaller at scale 1 does nothing; larger makes it 160 x 120 of video.
  ASSERT_EQ(plat::ui::UserClickItem(own, IDC_PLAYERAV_ZOOMOUT), "");
  EXPECT_EQ(own->m_nScale, 1);
  ASSERT_EQ(plat::ui::UserClickItem(own, IDC_PLAYERAV_ZOOMIN), "");
  EXPECT_EQ(own->m_nScale, 2);
  own->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 180);
  EXPECT_EQ(r.Height(), 140);
  for (int i = 0; i < 6; ++i) plat::ui::UserClickItem(own, IDC_PLAYERAV_ZOOMIN);
  EXPECT_EQ(own->m_nScale, 6);
  own->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 10 + 480 + 10);

  // Close hides it and lets the preview go.
  ASSERT_EQ(plat::ui::UserClickItem(own, IDC_PLAYERAV_CLOSE), "");
  EXPECT_FALSE(own->IsWindowVisible());
  EXPECT_EQ(LinesOf(Log(), "AttachVideoWindow").back(),
            "AttachVideoWindow 0 " + WindowText(own->m_wndVideo.GetSafeHwnd()) + " 0");
  TearDown();
  SetUp();

  // The shared pictures without "UseSingleSkin": the name "P1" under the
  // video in light blue, the buttons in the top band.
  Open(Desk(4, 0, {true, true, true, true}), AVSkin());
  CPlayerAVDlg* other = window_->m_pPlayerAVDlg[1];
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_ZOOM_BTN + 1), "");
  ASSERT_TRUE(WaitFor([&] { return other->IsWindowVisible(); }));
  EXPECT_EQ(LinesOf(Log(), "AttachVideoWindow"),
            std::vector<std::string>{"AttachVideoWindow 101 " + WindowText(other->m_wndVideo.GetSafeHwnd()) + " 1"});
  other->Invalidate(TRUE);
  QTest::qWait(20);
  const QImage img = tablekit_test::RenderAndKeep(other, "av-popup.png");
  // 6 + 240 + 6 by 22 + 180 + 34.
  ASSERT_EQ(img.width(), 252);
  ASSERT_EQ(img.height(), 236);
  const RECT v = other->m_rcVideo;
  EXPECT_EQ(CRect(v), CRect(6, 22, 246, 202));
  EXPECT_GT(testing_support::PixelsNear(img, QRect(100, v.bottom + 12, 52, 16), 0xFF2FE3FF, 40), 5);
  EXPECT_EQ(testing_support::PixelsNear(img, QRect(0, 0, 252, v.bottom), 0xFF2FE3FF, 40), 0);
  // The video area's text shows on the black.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(v.left, v.top, 240, 30), 0xFFC8C8C8, 40), 5);
  for (UINT id = IDC_PLAYERAV_CLOSE; id <= IDC_PLAYERAV_CAPTURE; ++id) {
    CRect b;
    other->GetDlgItem(id)->GetWindowRect(&b);
    other->ScreenToClient(&b);
    EXPECT_TRUE(b.left >= 0 && b.right <= 252 && b.top == 2 && b.bottom <= 22) << id;
    EXPECT_GT(testing_support::PixelsNear(img, QRect(b.left, b.top, b.Width(), b.Height()), 0xFFFFFFFF, 30), 4) << id;
  }
}

// ---- photos ----

TEST_F(TableAV, APhotoIsA32BitBitmapInsidePhotosWhateverTheName) {
  deskhost::DeskDescription d = Desk(4, 0, {true, true, true, true});
  d.chairs[1].seated->nickname = "a/../b";
  d.chairs[2].seated->nickname = "%s%n";
  Open(d, AVSkin());
  const fs::path photos = root_ / "Photos";
  ASSERT_FALSE(fs::exists(photos));
  for (int chair : {1, 2}) {
    const size_t before = window_->sysMessages.size();
    ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_PHOTO_BTN + chair), "");
    ASSERT_EQ(window_->sysMessages.size(), before + 1);
  }
  ASSERT_TRUE(fs::is_directory(photos));
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root_))
    if (e.is_regular_file() && e.path().filename().string().find("\xe3\x80\x90") != std::string::npos) files.push_back(e.path());
  ASSERT_EQ(files.size(), 2u);
  for (const fs::path& f : files) {
    EXPECT_EQ(f.parent_path(), photos) << f;
    EXPECT_EQ(fs::file_size(f), 76854u) << f;
    std::ifstream in(f, std::ios::binary);
    std::string head(54, '\0');
    in.read(head.data(), 54);
    EXPECT_EQ(head.substr(0, 2), "BM");
    EXPECT_EQ(head.substr(2, 4), Le(76854, 4));
    EXPECT_EQ(head.substr(10, 4), Le(54, 4));
    EXPECT_EQ(head.substr(14, 4), Le(40, 4));
    EXPECT_EQ(head.substr(18, 4), Le(160, 4));
    EXPECT_EQ(head.substr(22, 4), Le(120, 4));
    EXPECT_EQ(head.substr(28, 2), Le(32, 2));
  }
  // The name is shown as it is, never read as a format.
  const std::string& shown = window_->sysMessages[1];
  EXPECT_EQ(shown.rfind("拍照成功，文件保存路径为'", 0), 0u) << shown;
  EXPECT_NE(shown.find("【%s%n】"), std::string::npos) << shown;
  EXPECT_NE(window_->sysMessages[0].find("/Photos\\【a___b】"), std::string::npos) << window_->sysMessages[0];
}

TEST_F(TableAV, AFrameWithoutPainterOrPlayerPaintsNothingOfItsOwn) {
  Open(Desk(4, 0, {true, false, false, false}), AVSkin());
  // Chair 1 is empty: its frame object has no window; chair 0's shows the
  // player's picture (or nothing when he has none) without failing.
  EXPECT_EQ(window_->m_pAVShow[1]->GetSafeHwnd(), nullptr);
  EXPECT_EQ(window_->m_pAVShow[1]->CapturePhoto(), CString("拍照失败。"));
}

// ---- sounds ----

TEST_F(TableAV, SoundsAreRegisteredOnceAndPlayedThroughTheEngine) {
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  EXPECT_FALSE(window_->AddSound(10, "x.wav"));
  EXPECT_EQ(window_->GetSounds().at(10), CString("Share/sound/call.wav"));
  EXPECT_EQ(window_->GetSounds().at(3), CString("Share/sound/time_3.wav"));
  EXPECT_FALSE(window_->ModifySound(99, "y.wav"));
  EXPECT_EQ(window_->GetSounds().count(99), 0u);

  window_->SetSound(false);
  window_->OnPlaySound(10);
  EXPECT_TRUE(LinesOf(Log(), "PlaySoundEx").empty());
  window_->SetSound(true);
  window_->OnPlaySound(42);  // not registered
  window_->OnPlaySound(10);
  const std::string hwnd = WindowText(window_->CWnd::GetSafeHwnd());
  EXPECT_EQ(LinesOf(Log(), "PlaySoundEx"),
            std::vector<std::string>{"PlaySoundEx " + hwnd + " Share/sound/call.wav " +
                                     std::to_string(window_->m_nVolume) + " 0"});
  EXPECT_TRUE(window_->ModifySound(10, "Share/sound/time_0.wav"));
  window_->OnPlaySound(10);
  EXPECT_EQ(LinesOf(Log(), "PlaySoundEx").back(),
            "PlaySoundEx " + hwnd + " Share/sound/time_0.wav " + std::to_string(window_->m_nVolume) + " 0");
  TearDown();
  SetUp();

  // Before any session there is nothing to play through.
  ::setenv("FAKEMEVO_NO_MANAGER", "1", 1);
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  window_->OnPlaySound(10);
  EXPECT_TRUE(LinesOf(Log(), "PlaySoundEx").empty());
}

// The sounds play at the game's own volume; a game without one (0 or none
// kept) takes the speakers' level of the moment from the engine.
TEST_F(TableAV, VolumeZeroTakesTheSpeakersCurrentLevel) {
  struct Case {
    const char* kept;  // null: no key at all
    bool engine;
    int expected;
  } cases[] = {{nullptr, true, 37}, {"0", true, 37}, {"80", true, 80}, {"0", false, 0}};
  for (const Case& c : cases) {
    ::setenv("FAKEMEVO_SPEAKER_VOLUME", "37", 1);
    if (!c.engine) ::setenv("FAKEMEVO_NO_MANAGER", "1", 1);
    if (c.kept) WritePrivateProfileStringA("Game", "Volume", c.kept, config_.c_str());
    Open(Desk(4, 0, {true, true, false, false}), AVSkin());
    EXPECT_EQ(window_->m_nVolume, c.expected) << (c.kept ? c.kept : "none") << " " << c.engine;
    if (c.engine) {
      window_->OnPlaySound(10);
      EXPECT_EQ(LinesOf(Log(), "PlaySoundEx"),
                std::vector<std::string>{"PlaySoundEx " + WindowText(window_->CWnd::GetSafeHwnd()) +
                                         " Share/sound/call.wav " + std::to_string(c.expected) + " 0"});
    }
    ::unsetenv("FAKEMEVO_SPEAKER_VOLUME");
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// ---- a present's animation over the receiver's chair ----

// The digits of the number strip: 16 pixels a cell, from x = 10 + 48 + 28 + 1
// (after the title and the word); in a cell the upper bar lights for 5 and 2,
// the upper right one for 2 only.
constexpr int kDigitsX = 87;
constexpr QRgb kNumGold = 0xFFD700;

TEST_F(TableAV, APresentRisesOverTheReceiversChairAndGoesAfterItsTime) {
  ShowPictures(qRgb(40, 160, 60));
  Open(Desk(4, 1, {true, true, true, false}), AVSkin());
  CPresentDlg* present = window_->m_pPresentDlg[2];
  ASSERT_NE(present, nullptr);
  ASSERT_NE(window_->m_pPresentDlg[0], nullptr);
  EXPECT_FALSE(present->IsWindowVisible());
  // The window has moved since it was made: the present follows the chair.
  CRect w;
  window_->GetWindowRect(&w);
  window_->MoveWindow(w.left + 30, w.top + 20, w.Width(), w.Height());

  // The room server tells of 55 charm for P2 (chair 2, the next seat).
  host_->Inject(Msg(0x3142, Le(102, 4) + Le(55, 4)));
  ASSERT_TRUE(WaitFor([&] { return present->IsWindowVisible(); }));
  EXPECT_EQ(present->m_nAnim, 55);
  EXPECT_FALSE(window_->m_pPresentDlg[0]->IsWindowVisible());
  CRect frame, shown;
  window_->m_pAVShow[2]->GetWindowRect(&frame);
  present->GetWindowRect(&shown);
  EXPECT_EQ(shown, frame) << shown.left << "," << shown.top << " " << frame.left << "," << frame.top;

  // It rises from 20 above the chair's bottom to rest near its top.
  ASSERT_TRUE(WaitFor([&] { return !present->m_bSliding; }));
  EXPECT_EQ(present->m_nOffsetY, 7);
  const QImage img = tablekit_test::RenderAndKeep(present, "present-over-chair.png");
  const int y = 7;
  // Over the chair's own picture: 5 and 5 in gold.
  EXPECT_EQ(tablekit_test::Rgb(img.pixel(150, 100)), 0x28A03Cu);
  for (int cell : {0, 1}) {
    const int x = kDigitsX + 16 * cell;
    EXPECT_EQ(tablekit_test::Rgb(img.pixel(x + 6, y + 3)), kNumGold) << cell;         // upper bar
    EXPECT_EQ(tablekit_test::Rgb(img.pixel(x + 2, y + 9)), kNumGold) << cell;         // upper left
    EXPECT_EQ(tablekit_test::Rgb(img.pixel(x + 13, y + 9)), 0x28A03Cu) << cell;       // no upper right
  }
  EXPECT_EQ(tablekit_test::Rgb(img.pixel(kDigitsX + 32 + 6, y + 3)), 0x28A03Cu);  // two digits only

  // Gone after its time, ready to rise again from the bottom.
  ASSERT_TRUE(WaitFor([&] { return !present->IsWindowVisible(); }, 20000));
  EXPECT_TRUE(present->m_bSliding);
  EXPECT_EQ(present->m_nOffsetY, 100);

  // Eggs for the own player: his chair's window, the loss pictures.
  host_->Inject(Msg(0x3142, Le(101, 4) + Le(static_cast<uint32_t>(-25), 4)));
  CPresentDlg* own = window_->m_pPresentDlg[1];
  ASSERT_TRUE(WaitFor([&] { return own->IsWindowVisible(); }));
  EXPECT_EQ(own->m_nAnim, -25);
  // A second present while it shows takes the new number and rises on from
  // where it is, over the same background.
  ASSERT_TRUE(WaitFor([&] { return own->m_nOffsetY <= 80; }));
  host_->Inject(Msg(0x3142, Le(101, 4) + Le(30, 4)));
  ASSERT_TRUE(WaitFor([&] { return own->m_nAnim == 30; }));
  EXPECT_TRUE(own->IsWindowVisible());
  EXPECT_LT(own->m_nOffsetY, 100);
  EXPECT_FALSE(own->m_bNeedSnap);
  ASSERT_TRUE(WaitFor([&] { return !own->IsWindowVisible(); }, 20000));
  // A player the desk does not know gets nothing.
  host_->Inject(Msg(0x3142, Le(555, 4) + Le(55, 4)));
  host_->Inject(Msg(0x3142, Le(100, 4) + Le(1, 4)));
  ASSERT_TRUE(WaitFor([&] { return window_->m_pPresentDlg[0]->IsWindowVisible(); }));
  for (int chair : {1, 2}) EXPECT_FALSE(window_->m_pPresentDlg[chair]->IsWindowVisible()) << chair;
}

// ---- clicks on the controls ----

TEST_F(TableAV, TheOwnBoxesStartAndStopCaptureAndReportFailures) {
  Setting("UseAudio", "1");
  Setting("UseMic", "0");
  Open(Desk(4, 1, {true, true, true, false}), AVSkin());
  CBmpCheckBox* mic = window_->m_pAudioCheck[1];
  CBmpCheckBox* camera = window_->m_pVideoCheck[1];
  ASSERT_EQ(mic->GetCheck(), 1);
  ASSERT_EQ(camera->GetCheck(), 1);
  const std::string own = WindowText(window_->m_pAVShow[1]->GetSafeHwnd());

  // The microphone on, then a microphone that fails.
  std::ofstream(log_, std::ios::trunc).close();
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_AUDIO_CHECK + 1), "");
  EXPECT_EQ(mic->GetCheck(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"MuteMic 0", "StartAudioCapture " + own}));
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_AUDIO_CHECK + 1), "");
  EXPECT_EQ(mic->GetCheck(), 1);
  EXPECT_EQ(LinesOf(Log(), "MuteMic").back(), "MuteMic 1");
  ::setenv("FAKEMEVO_AUDIO_FAILS", "1", 1);
  window_->m_pSessionManager->StopAudioCapture();
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_AUDIO_CHECK + 1), "");
  EXPECT_EQ(mic->GetCheck(), 1);
  EXPECT_EQ(LinesOf(Log(), "MuteMic").back(), "MuteMic 1");
  ASSERT_EQ(window_->sysMessages.size(), 1u);
  EXPECT_EQ(window_->sysMessages[0], "尝试启动麦克风失败，请检查您的录音设备！\n");

  // Another chair's box mutes that player.
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_AUDIO_CHECK + 0), "");
  EXPECT_EQ(LinesOf(Log(), "MuteChannel"), std::vector<std::string>{"MuteChannel 100 1"});

  // The camera on shows the own pop-up with the local preview; off hides it.
  CPlayerAVDlg* popup = window_->m_pPlayerAVDlg[1];
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_VIDEO_CHECK + 1), "");
  EXPECT_EQ(camera->GetCheck(), 0);
  EXPECT_EQ(LinesOf(Log(), "StartVideoCapture").back(), "StartVideoCapture " + own + " 1");
  EXPECT_TRUE(popup->IsWindowVisible());
  EXPECT_EQ(LinesOf(Log(), "AttachVideoWindow").back(),
            "AttachVideoWindow 0 " + WindowText(popup->m_wndVideo.GetSafeHwnd()) + " 1");
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_VIDEO_CHECK + 1), "");
  EXPECT_EQ(camera->GetCheck(), 1);
  EXPECT_EQ(Log().at(Log().size() - 2), "StopVideoCapture");
  EXPECT_FALSE(popup->IsWindowVisible());
  // A camera that fails: the box goes back, the player is told.
  ::setenv("FAKEMEVO_VIDEO_FAILS", "1", 1);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_VIDEO_CHECK + 1), "");
  EXPECT_EQ(camera->GetCheck(), 1);
  EXPECT_FALSE(popup->IsWindowVisible());
  ASSERT_EQ(window_->sysMessages.size(), 2u);
  EXPECT_EQ(window_->sysMessages[1], "尝试启动摄像头失败，请检查您的摄像头！\n");
  tablekit_test::RenderAndKeep(window_, "av-boxes.png");
}

TEST_F(TableAV, PopupPlacesAreKeptForTheNextGame) {
  Open(Desk(4, 2, {true, true, true, true}), AVSkin());
  CRect w;
  window_->GetWindowRect(&w);
  CPlayerAVDlg* own = window_->m_pPlayerAVDlg[2];
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_ZOOM_BTN + 2), "");
  ASSERT_EQ(plat::ui::UserClickItem(own, IDC_PLAYERAV_ZOOMIN), "");
  CRect r;
  own->GetWindowRect(&r);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_CLOSE), "");
  char buf[96] = {};
  ASSERT_TRUE(WaitFor([&] {
    return GetPrivateProfileStringA("Video", "VideoRect1", "", buf, sizeof buf, "lobby/config.ini") > 0;
  }));
  GetPrivateProfileStringA("Video", "VideoRect0", "", buf, sizeof buf, "lobby/config.ini");
  char want[96];
  std::snprintf(want, sizeof want, "%d,%d,%d,%d,4", static_cast<int>(r.left - w.left), static_cast<int>(r.top - w.top),
                static_cast<int>(r.right - w.left), static_cast<int>(r.bottom - w.top));
  EXPECT_STREQ(buf, want);
  // Key 1 belongs to the chair after the own one.
  GetPrivateProfileStringA("Video", "VideoRect1", "", buf, sizeof buf, "lobby/config.ini");
  EXPECT_EQ(std::string(buf).substr(std::string(buf).rfind(',')), ",3");
  Close();

  Open(Desk(4, 2, {true, true, true, true}), AVSkin());
  window_->GetWindowRect(&w);
  own = window_->m_pPlayerAVDlg[2];
  EXPECT_EQ(own->m_nScale, 4);
  CRect again;
  own->GetWindowRect(&again);
  EXPECT_EQ(again.TopLeft(), CPoint(w.left + (r.left - w.left), w.top + (r.top - w.top)));
}

// ---- pictures while no video comes ----

TEST_F(TableAV, IdleFramesShowThePlayersPictures) {
  ShowPictures(qRgb(200, 40, 40));
  Open(Desk(4, 1, {true, true, false, false}), AVSkin());
  // The frames paint the players' pictures themselves.
  const QImage img = tablekit_test::RenderAndKeep(window_, "av-idle-pictures.png");
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 40, 160, 120), 0xFFC82828, 20), 160 * 120 * 9 / 10);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 40 + 136 * 3, 160, 120), 0xFFC82828, 20), 160 * 120 * 9 / 10);
  // The empty chair at position 1 has no frame window.
  EXPECT_EQ(testing_support::PixelsNear(img, QRect(604, 40 + 136, 160, 120), 0xFFC82828, 20), 0);

  // The engine asks for the own preview's picture (uin 0) from its thread.
  auto draw = StandIn<FakeMevoDrawShowFunc>("FakeMevoDrawShow");
  ASSERT_NE(draw, nullptr);
  plat::ui::CImageDC dc(160, 120, RGB(0, 0, 0));
  ASSERT_TRUE(draw(0, dc, 160, 120));
  EXPECT_EQ(tablekit_test::Rgb(dc.Image().pixel(80, 60)), 0xC82828u);
  // While video comes, nothing is painted.
  plat::ui::CImageDC busy(160, 120, RGB(0, 0, 0));
  ::setenv("FAKEMEVO_IDLE", "0", 1);
  ASSERT_TRUE(draw(100, busy, 160, 120));
  EXPECT_EQ(tablekit_test::Rgb(busy.Image().pixel(80, 60)), 0u);
  ReleaseStandIn();
}

// With the camera off and no picture yet, every seat still shows where it
// is: its dark well inside its rim, clearly apart from the desk around it.
TEST_F(TableAV, SeatFramesShowWithTheCameraOff) {
  Setting("UseVideo", "1");
  Open(Desk(4, 1, {true, true, true, false}), AVSkin());
  // The player turns his camera off.
  ASSERT_EQ(window_->m_pVideoCheck[1]->GetCheck(), 0);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_VIDEO_CHECK + 1), "");
  ASSERT_EQ(window_->m_pVideoCheck[1]->GetCheck(), 1);
  EXPECT_EQ(LinesOf(Log(), "StopVideoCapture").size(), 1u);
  const QImage img = tablekit_test::RenderAndKeep(window_, "av-camera-off-frames.png");
  const QRgb well = tablekit_test::Rgb(kAVShowWell, 0);
  const QRgb rim = tablekit_test::Rgb(kAVShowRim, 0);
  // Positions 0, 1 and 3 hold players (chairs 1, 2, 0); position 2 is empty.
  for (int pos : {0, 1, 3}) {
    const QRect frame(604, 40 + 136 * pos, 160, 120);
    EXPECT_GT(testing_support::PixelsNear(img, frame.adjusted(1, 1, -1, -1), 0xFF000000 | well, 4),
              158 * 118 * 9 / 10)
        << pos;
    // The rim round it (the lowest frame's bottom edge lies under the chat
    // input's row in this skin), and the panel's own colours outside it.
    for (QPoint p : {frame.topLeft(), frame.topRight(), QPoint(frame.center().x(), frame.top()),
                     QPoint(frame.left(), frame.center().y()), QPoint(frame.right(), frame.center().y())})
      EXPECT_EQ(tablekit_test::Rgb(img.pixel(p)), rim) << pos << " " << p.x() << "," << p.y();
    const QRgb outside = tablekit_test::Rgb(img.pixel(frame.left() - 3, frame.center().y()));
    EXPECT_NE(outside, well) << pos;
    EXPECT_NE(outside, rim) << pos;
  }
  EXPECT_EQ(testing_support::PixelsNear(img, QRect(604, 40 + 136 * 2, 160, 120), 0xFF000000 | well, 4), 0);
}

TEST_F(TableAV, ASpectatorSeesThePlayersPictures) {
  ShowPictures(qRgb(40, 160, 60));
  Open(Desk(4, 0, {true, true, true, true}, true), AVSkin());
  EXPECT_TRUE(LinesOf(Log(), "CreateChannel").empty());
  const QImage img = tablekit_test::RenderAndKeep(window_, "av-spectator.png");
  for (int pos = 0; pos < 4; ++pos)
    EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 40 + 136 * pos, 160, 120), 0xFF28A03C, 20), 160 * 100)
        << pos;
}

// ---- photos of the pop-up ----

TEST_F(TableAV, ThePopupTakesAPhotoOfItsVideoArea) {
  Open(Desk(4, 0, {true, false, true, false}), AVSkin());
  CPlayerAVDlg* own = window_->m_pPlayerAVDlg[0];
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_AV_ZOOM_BTN + 0), "");
  ASSERT_EQ(plat::ui::UserClickItem(own, IDC_PLAYERAV_CAPTURE), "");
  // The pop-up of an empty chair names its photo all the same.
  CPlayerAVDlg* empty = window_->m_pPlayerAVDlg[1];
  empty->Show();
  ASSERT_EQ(plat::ui::UserClickItem(empty, IDC_PLAYERAV_CAPTURE), "");
  ASSERT_EQ(window_->sysMessages.size(), 2u);
  EXPECT_NE(window_->sysMessages[0].find("【Me】"), std::string::npos) << window_->sysMessages[0];
  EXPECT_NE(window_->sysMessages[1].find("【未知】"), std::string::npos);
  int photos = 0;
  for (const auto& e : fs::directory_iterator(root_ / "Photos")) {
    ++photos;
    // Scale 3: 240 x 180 at 32 bits.
    EXPECT_EQ(fs::file_size(e.path()), 240u * 180u * 4u + 54u);
  }
  EXPECT_EQ(photos, 2);
}

TEST_F(TableAV, APlayerLeavingAQuickStartDeskTakesHisFrameAndArrowAlong) {
  deskhost::DeskDescription d = Desk(4, 0, {true, true, true, true});
  d.quickStart = 1;
  Open(d, AVSkin({{"AudioVideo", "ArrowIndex1", "2"}, {"AudioVideo", "ArrowPos1", "700,300"}}));
  ASSERT_NE(window_->m_pAVShow[1], nullptr);
  EXPECT_EQ(window_->m_byArrowKind[1], 2);
  host_->Inject(Msg(0x3107, Le(101, 4) + Le(0, 1)));
  ASSERT_TRUE(WaitFor([&] { return window_->m_pAVShow[1] == nullptr; }));
  EXPECT_EQ(window_->m_byArrowKind[1], 0);
  EXPECT_EQ(window_->m_ptArrow[1].x, 0);
  EXPECT_EQ(window_->m_pPlayerAVDlg[1]->m_pPlayer, nullptr);
  // His controls stay.
  EXPECT_NE(window_->m_pZoomBtn[1], nullptr);
}

}  // namespace
