// The seat panels of skins that show every seat in a panel of its own, and
// the speaker volume dialog of the settings button, against the recording
// engine stand-in that the test's folder holds under the engine's name; the
// region a panel's background cuts, as a pure function.
#include <gtest/gtest.h>

#include <QSlider>
#include <QStyle>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "avengine/session/MevoLibApi.h"
#include "game/tablebase/AVShow.h"
#include "game/tablebase/BitmapRegion.h"
#include "game/tablebase/GameAVSettingDlg.h"
#include "game/tablebase/GameAvDlg.h"
#include "game/tablebase/tests/TableAVFixture.h"
#include "platform/sys/Module.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/fakemevo/FakeMevo.h"

using fakemevo::LinesOf;
using fakemevo::ReadLog;
using fakemevo::WindowText;
using tablekit_test::Le;
using tablekit_test::Msg;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

// ---- the region of a picture ----

struct Region {
  HRGN h;
  explicit Region(HRGN r) : h(r) {}
  ~Region() {
    if (h) ::DeleteObject(h);
  }
};

HRGN RegionOf(const QImage& picture) {
  HBITMAP bmp = plat::ui::BitmapFromImage(picture);
  HRGN region = tablekit::BitmapToRegion(bmp);
  ::DeleteObject(bmp);
  return region;
}

TEST(BitmapToRegion, CutsThePixelsWithin48OfTheTopLeftColour) {
  // Key (0x20, 0x80, 0xF0): red 0x00-0x50, green 0x50-0xB0, blue 0xC0-0xFF
  // go; every channel is tried at and just beyond its band's edges.
  const int reds[] = {0x00, 0x50, 0x51, 0xFF};
  const int greens[] = {0x4F, 0x50, 0xB0, 0xB1};
  const int blues[] = {0xBF, 0xC0, 0xFF};
  QImage picture(8, 7, QImage::Format_RGB32);
  picture.fill(qRgb(0x20, 0x80, 0xF0));
  int i = 1;
  for (int r : reds)
    for (int g : greens)
      for (int b : blues) {
        picture.setPixel(i % 8, i / 8, qRgb(r, g, b));
        ++i;
      }
  Region region(RegionOf(picture));
  ASSERT_NE(region.h, nullptr);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const bool cut = qRed(p) <= 0x50 && qGreen(p) >= 0x50 && qGreen(p) <= 0xB0 && qBlue(p) >= 0xC0;
      EXPECT_EQ(PtInRegion(region.h, x, y) != 0, !cut) << x << "," << y << " " << std::hex << (p & 0xFFFFFF);
    }
}

TEST(BitmapToRegion, ManyRunsGiveTheirWholeUnion) {
  // A checkerboard of 100 x 50: 50 single-pixel runs in each row, 2,500 in
  // all, more than one batch of rectangles.
  QImage picture(100, 50, QImage::Format_RGB32);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, (x + y) % 2 ? qRgb(0x10, 0x60, 0x20) : qRgb(255, 0, 255));
  Region region(RegionOf(picture));
  ASSERT_NE(region.h, nullptr);
  int kept = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool in = PtInRegion(region.h, x, y) != 0;
      EXPECT_EQ(in, (x + y) % 2 == 1) << x << "," << y;
      kept += in;
    }
  EXPECT_EQ(kept, 2500);
  RECT box{};
  GetRgnBox(region.h, &box);
  EXPECT_EQ(CRect(box), CRect(0, 0, 100, 50));
}

TEST(BitmapToRegion, NoPictureNoRegion) {
  EXPECT_EQ(tablekit::BitmapToRegion(nullptr), nullptr);
  // All of one colour: an empty region, not a failure.
  QImage plain(10, 10, QImage::Format_RGB32);
  plain.fill(qRgb(1, 2, 3));
  Region region(RegionOf(plain));
  ASSERT_NE(region.h, nullptr);
  RECT box{};
  GetRgnBox(region.h, &box);
  EXPECT_TRUE(CRect(box).IsRectEmpty());
}

// ---- the seat panels ----

constexpr QRgb kShowColour = 0xFFC82828;

class SeatPanels : public tablekit_test::TableAVTest {
 protected:
  void SetUp() override {
    TableAVTest::SetUp();
    const RECT screen{0, 0, 1024, 768}, work{0, 0, 1024, 738};
    plat::ui::SetScreenForTests(&screen, &work);
  }
  void TearDown() override {
    if (held_) FreeLibrary(held_);
    held_ = nullptr;
    TableAVTest::TearDown();
  }

  std::vector<std::string> Log() { return ReadLog(log_); }

  // The panel skin: the video 160 x 120 at (10, 10) of the 180 x 190
  // background, the four controls and the bar button on the bar below it.
  std::string PanelSkin() {
    const fs::path dir = root_ / "skins" / "panel";
    fs::create_directories(dir);
    // The program folder's panel skin as it is shipped (the panel's layout
    // is its own), without the side panel, which these tests do not need.
    for (const auto& e :
         fs::directory_iterator(fs::path(TABLEKIT_PROGRAM_FOLDER) / "Share/image/BaseGame/Skin1Panels/"))
      fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    const std::string ini = (dir / "skin.ini").string();
    const char* keys[][3] = {
        {"UesrInfo", "DispDlg", "0"}, {"PlayerList", "DispDlg", "0"}, {"GameChat", "DispOutputDlg", "0"}};
    for (const auto& k : keys) WritePrivateProfileStringA(k[0], k[1], k[2], ini.c_str());
    return dir.string() + "/";
  }

  // Opens the desk and, as a game module does, sets the panels side by side.
  void OpenPanels(const deskhost::DeskDescription& d) {
    Open(d, PanelSkin());
    for (int chair = 0; chair < 4; ++chair) {
      CGameAvDlg* panel = window_->m_pGameAvDlg[chair];
      ASSERT_NE(panel, nullptr) << chair;
      ASSERT_TRUE(panel->GetSafeHwnd()) << chair;
      panel->MoveWindow(20 + 200 * chair, 60, panel->m_nWidth, panel->m_nHeight - panel->m_nBottomFrameHeight);
    }
  }

  CGameAvDlg* Panel(int chair) { return window_->m_pGameAvDlg[chair]; }

  std::vector<CWnd*> ControlsOf(CGameAvDlg* panel) {
    return {&panel->m_chkVideo, &panel->m_chkAudio, &panel->m_btnPhoto, &panel->m_btnZoom};
  }

  template <typename F>
  F StandIn(const char* name) {
    if (!held_) held_ = LoadLibraryA("MevoDll.dll");
    EXPECT_NE(held_, nullptr);
    return reinterpret_cast<F>(GetProcAddress(held_, name));
  }

  int SignalsSent() {
    int n = 0;
    for (const std::string& m : host_->Messages()) n += m.size() >= 4 && m.substr(2, 2) == std::string("\x03\x22", 2);
    return n;
  }

  plat::ui::RecordingAnswerer answers_;
  HMODULE held_ = nullptr;
};

TEST_F(SeatPanels, ThePanelLaysItselfOutFromTheSkinAndCutsItsCorners) {
  ShowPictures(kShowColour);
  OpenPanels(Desk(4, 1, {true, true, true, true}));
  CGameAvDlg* panel = Panel(2);
  EXPECT_EQ(panel->m_nWidth, 180);
  EXPECT_EQ(panel->m_nHeight, 190);
  EXPECT_EQ(CRect(panel->m_rcAV), CRect(10, 10, 170, 130));
  ASSERT_NE(panel->m_pAVShow, nullptr);
  CRect frame;
  panel->m_pAVShow->GetWindowRect(&frame);
  panel->ScreenToClient(&frame);
  EXPECT_EQ(frame, CRect(10, 10, 170, 130));
  // The background's magenta corners are cut away, its inside is kept.
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(panel->GetWindowRgn(region), 0);
  EXPECT_FALSE(region.PtInRegion(0, 0));
  EXPECT_FALSE(region.PtInRegion(179, 189));
  EXPECT_TRUE(region.PtInRegion(90, 5));
  EXPECT_TRUE(region.PtInRegion(5, 150));
  // The four controls wait for the bar button; the bar button is there.
  for (CWnd* c : ControlsOf(panel)) EXPECT_FALSE(c->IsWindowVisible());
  EXPECT_TRUE(panel->m_btnHide.IsWindowVisible());
  // The own chair's camera box is enabled, another chair's not.
  EXPECT_FALSE(panel->m_chkVideo.IsWindowEnabled());
  EXPECT_TRUE(Panel(1)->m_chkVideo.IsWindowEnabled());

  panel->Invalidate(TRUE);
  QTest::qWait(20);
  const QImage img = tablekit_test::RenderAndKeep(panel, "panel-closed.png");
  ASSERT_EQ(img.size(), QSize(180, 190));
  // The frame shows the player's picture.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(10, 10, 160, 120), kShowColour, 20), 160 * 120 * 9 / 10);
  // The bar's background (the panel's picture) where the controls will be.
  EXPECT_EQ(testing_support::PixelsNear(img, QRect(10, 140, 92, 18), 0xFFFFFFFF, 30), 0);
}

TEST_F(SeatPanels, TheBarButtonShowsAndHidesTheControlsAndTellsTheWindow) {
  ShowPictures(kShowColour);
  OpenPanels(Desk(4, 1, {true, true, true, true}));
  CGameAvDlg* panel = Panel(3);
  ASSERT_EQ(plat::ui::UserClickItem(panel, IDC_AV_HIDE_BTN), "");
  EXPECT_EQ(window_->panelMoves, (std::vector<std::pair<DWORD, int>>{{3, 0}}));
  for (CWnd* c : ControlsOf(panel)) EXPECT_TRUE(c->IsWindowVisible());
  EXPECT_EQ(panel->m_nBarState, 1);
  QTest::qWait(20);
  const QImage img = tablekit_test::RenderAndKeep(panel, "panel-open.png");
  // Each control's white glyph (the camera box greyed: not the own chair).
  for (CWnd* c : ControlsOf(panel)) {
    CRect r;
    c->GetWindowRect(&r);
    panel->ScreenToClient(&r);
    const QRgb glyph = c->IsWindowEnabled() ? 0xFFFFFFFF : 0xFFC8C8C8;
    EXPECT_GT(testing_support::PixelsNear(img, QRect(r.left, r.top, r.Width(), r.Height()), glyph, 30), 6)
        << c->GetDlgCtrlID();
  }
  ASSERT_EQ(plat::ui::UserClickItem(panel, IDC_AV_HIDE_BTN), "");
  EXPECT_EQ(window_->panelMoves, (std::vector<std::pair<DWORD, int>>{{3, 0}, {3, 1}}));
  for (CWnd* c : ControlsOf(panel)) EXPECT_FALSE(c->IsWindowVisible());
  EXPECT_EQ(panel->m_nBarState, 0);
}

TEST_F(SeatPanels, AnEmptyChairsPanelHasNoFrameNoMenuAndNoControls) {
  OpenPanels(Desk(4, 0, {true, true, false, true}));
  CGameAvDlg* panel = Panel(2);
  EXPECT_EQ(panel->m_pAVShow, nullptr);
  ASSERT_EQ(plat::ui::UserClick(panel, 90, 70, true), "");
  EXPECT_TRUE(answers_.Menus().empty());
  ASSERT_EQ(plat::ui::UserClickItem(panel, IDC_AV_HIDE_BTN), "");
  for (CWnd* c : ControlsOf(panel)) EXPECT_FALSE(c->IsWindowVisible());
}

TEST_F(SeatPanels, ARightClickOnTheVideoOpensThePlayerMenu) {
  deskhost::DeskDescription d = Desk(4, 0, {true, true, true, true});
  OpenPanels(d);
  CGameAvDlg* panel = Panel(1);
  // Outside the video: the bar.
  ASSERT_EQ(plat::ui::UserClick(panel, 120, 150, true), "");
  EXPECT_TRUE(answers_.Menus().empty());
  // On the video of chair 1: the call goes to his player.
  answers_.QueueMenuCommand(ID_PLAYER_CALL);
  ASSERT_EQ(plat::ui::UserClick(panel, 90, 70, true), "");
  ASSERT_EQ(answers_.Menus().size(), 1u);
  auto flagsOf = [](const plat::ui::MenuRequest& m, UINT id) -> UINT {
    for (const plat::ui::MenuEntry& e : m.entries)
      if (e.id == id) return e.flags;
    return 0xFFFFFFFF;
  };
  const auto menu = answers_.Menus()[0];
  EXPECT_FALSE(flagsOf(menu, ID_PLAYER_CALL) & MF_GRAYED);
  EXPECT_TRUE(flagsOf(menu, ID_PLAYER_ADD_BLACKLIST) & MF_GRAYED);
  EXPECT_TRUE(flagsOf(menu, ID_PLAYER_KICK_SPECTATOR) & MF_GRAYED);
  const std::string call = Msg(0x2112, Le(101, 4));
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& m : host_->Messages())
      if (m == call) return true;
    return false;
  }));
  // The own chair's menu greys what does not apply to oneself.
  ASSERT_EQ(plat::ui::UserClick(Panel(0), 90, 70, true), "");
  ASSERT_EQ(answers_.Menus().size(), 2u);
  for (UINT id : {ID_PLAYER_CALL, ID_PLAYER_ADD_FRIEND, ID_PLAYER_PRESENT_ROSE, ID_PLAYER_PRESENT_EGG})
    EXPECT_TRUE(flagsOf(answers_.Menus()[1], id) & MF_GRAYED) << id;
}

TEST_F(SeatPanels, APhotoLineShowsThePlayersNameAsItIs) {
  deskhost::DeskDescription d = Desk(4, 0, {true, true, true, true});
  d.chairs[1].seated->nickname = "a%sb";
  OpenPanels(d);
  CGameAvDlg* panel = Panel(1);
  ASSERT_EQ(plat::ui::UserClickItem(panel, IDC_AV_HIDE_BTN), "");
  ASSERT_EQ(plat::ui::UserClickItem(panel, IDC_AV_PHOTO_BTN), "");
  ASSERT_EQ(window_->sysMessages.size(), 1u);
  const std::string& line = window_->sysMessages[0];
  EXPECT_EQ(line.rfind("拍照成功，文件保存路径为'", 0), 0u) << line;
  EXPECT_NE(line.find("【a%sb】"), std::string::npos) << line;
}

TEST_F(SeatPanels, TheWindowsSessionUsesThePanelsFrames) {
  // The highest chair opens the channels, on the panels' frames.
  OpenPanels(Desk(4, 3, {true, true, true, true}));
  std::vector<std::string> want;
  for (int chair : {0, 1, 2})
    want.push_back("CreateChannel " + std::to_string(100 + chair) + " " +
                   WindowText(Panel(chair)->m_pAVShow->GetSafeHwnd()) + " 1 - 0");
  EXPECT_EQ(LinesOf(Log(), "CreateChannel"), want);
  TearDown();
  SetUp();

  // A lower chair gets its side with the first signal, on the panel's frame.
  OpenPanels(Desk(4, 1, {true, true, true, true}));
  EXPECT_EQ(LinesOf(Log(), "CreateChannel").size(), 1u);
  host_->Inject(Msg(0x3203, Le(103, 4) + Le(2, 4) + "hi"));
  ASSERT_TRUE(WaitFor([&] { return LinesOf(Log(), "CreateChannel").size() == 2; }));
  EXPECT_EQ(LinesOf(Log(), "CreateChannel")[1],
            "CreateChannel 103 " + WindowText(Panel(3)->m_pAVShow->GetSafeHwnd()) + " 1 6869 2");
}

TEST_F(SeatPanels, AQuickStartSeatGetsAndLosesItsFrame) {
  deskhost::DeskDescription d = Desk(4, 2, {false, false, true, false});
  d.quickStart = 1;
  OpenPanels(d);
  CGameAvDlg* panel = Panel(1);
  EXPECT_EQ(panel->m_pAVShow, nullptr);
  const deskhost::DeskPlayer p = tablekit_test::AVPlayer(101, "Low", 1, 1);
  host_->Inject(Msg(0x3105, Le(0, 1) + Le(0, 1) + Le(1, 1) + Le(1, 2) + Le(101, 4) + Le(0, 4) + Le(0, 4) +
                                deskhost::PlayerRecord(p)));
  ASSERT_TRUE(WaitFor([&] { return panel->m_pAVShow && panel->m_pAVShow->GetSafeHwnd(); }));
  // The own side opens the channel to a newcomer below.
  EXPECT_EQ(LinesOf(Log(), "CreateChannel"),
            std::vector<std::string>{"CreateChannel 101 " + WindowText(panel->m_pAVShow->GetSafeHwnd()) + " 1 - 0"});
  ASSERT_EQ(plat::ui::UserClickItem(panel, IDC_AV_HIDE_BTN), "");
  for (CWnd* c : ControlsOf(panel)) EXPECT_TRUE(c->IsWindowVisible());
  // He stands up: the frame goes and the controls hide.
  host_->Inject(Msg(0x3107, Le(101, 4) + Le(0, 1)));
  ASSERT_TRUE(WaitFor([&] { return panel->m_pAVShow == nullptr; }));
  for (CWnd* c : ControlsOf(panel)) EXPECT_FALSE(c->IsWindowVisible());
}

// A panel of a game module's own, whose storage is scribbled over as it
// goes, so that any later use of the gone panel shows.
class ScribbledPanel : public CGameAvDlg {
 public:
  using CGameAvDlg::CGameAvDlg;
  static void* operator new(size_t n) { return ::operator new(n); }
  static void operator delete(void* p, size_t n) {
    std::memset(p, 0xA5, n);
    ::operator delete(p);
  }
};

TEST_F(SeatPanels, ThePanelsOwnCallbacksDoNothingOnceItIsGone) {
  ShowPictures(kShowColour);
  OpenPanels(Desk(4, 3, {true, true, true, true}));
  // The module's own panel is the last one made; its own session hands the
  // engine its callbacks.
  CGameAvDlg* panel = new ScribbledPanel(window_);
  panel->SetDesk(desk_);
  panel->SetChairId(3);
  ASSERT_TRUE(panel->Create(IDD_GAME_AV_DLG, window_));
  panel->OnStartAV();
  auto send = StandIn<FakeMevoSendSignalFunc>("FakeMevoSendSignal");
  auto draw = StandIn<FakeMevoDrawShowFunc>("FakeMevoDrawShow");
  ASSERT_NE(send, nullptr);
  ASSERT_NE(draw, nullptr);
  const int before = SignalsSent();
  ASSERT_TRUE(send(101, "\x05\x06", 2));
  const std::string want = std::string("\x0e\x00\x03\x22", 4) + Le(101, 4) + Le(2, 4) + "\x05\x06";
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& m : host_->Messages())
      if (m == want) return true;
    return false;
  }));
  plat::ui::CImageDC painted(160, 120, RGB(0, 0, 0));
  ASSERT_TRUE(draw(0, painted, 160, 120));
  EXPECT_EQ(tablekit_test::Rgb(painted.Image().pixel(80, 60)), kShowColour & 0xFFFFFF);

  // The panel goes; the engine still holds its callbacks.
  delete panel;
  plat::ui::CImageDC untouched(160, 120, RGB(0, 0, 0));
  ASSERT_TRUE(draw(0, untouched, 160, 120));
  EXPECT_EQ(tablekit_test::Rgb(untouched.Image().pixel(80, 60)), 0u);
  ASSERT_TRUE(send(101, "\x07", 1));
  QTest::qWait(50);
  EXPECT_EQ(SignalsSent(), before + 1);
}

// ---- the speaker volume dialog ----

class VolumeDialog : public tablekit_test::TableAVTest {
 protected:
  std::vector<std::string> Volumes() { return LinesOf(ReadLog(log_), "SetSpeakerVolume"); }

  CGameAVSettingDlg* OpenDialog() {
    EXPECT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_SETTING), "");
    CGameAVSettingDlg* dlg = window_->m_pSettingDlg;
    EXPECT_NE(dlg, nullptr);
    if (dlg) EXPECT_TRUE(WaitFor([&] { return dlg->IsWindowVisible(); }));
    return dlg;
  }

  // Where the slider's handle stands for `value`, in the slider's client.
  static int HandleX(QSlider* s, int value) {
    const int handle = s->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, s);
    return handle / 2 +
           QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), value, s->width() - handle, false);
  }

  // A person drags the handle to `value`.
  int DragTo(CGameAVSettingDlg* dlg, int value) {
    auto* s = qobject_cast<QSlider*>(dlg->m_sldVolume.GetWidget());
    EXPECT_NE(s, nullptr);
    if (!s) return -1;
    for (int attempt = 0; attempt < 4 && s->value() != value; ++attempt) {
      const int y = s->height() / 2;
      const int target = HandleX(s, value) + (attempt == 0 ? 0 : (value - s->value()) * attempt);
      EXPECT_EQ(plat::ui::UserDrag(&dlg->m_sldVolume, HandleX(s, s->value()), y, target, y), "");
    }
    return dlg->m_sldVolume.GetPos();
  }

  std::string Volume(int level) { return "SetSpeakerVolume " + std::to_string(level); }
};

TEST_F(VolumeDialog, SpeakersAtTheirMinimumStartMutedAndTheSliderWaitsForTheBox) {
  ::setenv("FAKEMEVO_SPEAKER_VOLUME", "0", 1);
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  CGameAVSettingDlg* dlg = OpenDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->m_chkMute.GetCheck(), BST_CHECKED);
  EXPECT_EQ(dlg->m_sldVolume.GetPos(), 0);
  EXPECT_EQ(dlg->m_sldVolume.GetRangeMax(), 100);
  // Muted: moving the slider sets nothing.
  ASSERT_EQ(DragTo(dlg, 60), 60);
  QTest::qWait(20);
  EXPECT_TRUE(Volumes().empty());
  // Unmuted: the slider's place applies; muted again: the minimum.
  ASSERT_EQ(plat::ui::UserClickItem(dlg, IDC_AVSETTING_MUTE), "");
  EXPECT_EQ(dlg->m_chkMute.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(Volumes(), std::vector<std::string>{Volume(60)});
  ASSERT_EQ(plat::ui::UserClickItem(dlg, IDC_AVSETTING_MUTE), "");
  EXPECT_EQ(Volumes().back(), Volume(0));
  ::unsetenv("FAKEMEVO_SPEAKER_VOLUME");
}

TEST_F(VolumeDialog, CancelReturnsToTheVolumeOfThisShowing) {
  ::setenv("FAKEMEVO_SPEAKER_VOLUME", "30", 1);
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  CGameAVSettingDlg* dlg = OpenDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->m_chkMute.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(dlg->m_sldVolume.GetPos(), 30);
  const QImage img = tablekit_test::RenderAndKeep(dlg, "volume-dialog.png");
  EXPECT_EQ(img.size(), QSize(240, 130));
  // The buttons stand where the picture leaves them room, with their glyphs.
  for (CBmpButton* b : {&dlg->m_btnOK, &dlg->m_btnCancel, &dlg->m_btnClose}) {
    CRect r;
    b->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 240 && r.bottom <= 130) << r.left << "," << r.top;
    EXPECT_GT(testing_support::PixelsNear(img, QRect(r.left, r.top, r.Width(), r.Height()), 0xFFFFFFFF, 30), 6);
  }
  EXPECT_EQ(CPoint(dlg->m_btnOK.GetRect().TopLeft()), CPoint(60, 95));
  EXPECT_EQ(CPoint(dlg->m_btnCancel.GetRect().TopLeft()), CPoint(120, 95));
  EXPECT_EQ(CPoint(dlg->m_btnClose.GetRect().TopLeft()), CPoint(193, 2));

  ASSERT_EQ(DragTo(dlg, 50), 50);
  EXPECT_EQ(Volumes().back(), Volume(50));
  ASSERT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
  EXPECT_FALSE(dlg->IsWindowVisible());
  const size_t afterOk = Volumes().size();

  // Shown again by the same button: Cancel goes back to 50, not to the 30
  // of the first showing.
  ASSERT_EQ(OpenDialog(), dlg);
  ASSERT_EQ(DragTo(dlg, 70), 70);
  EXPECT_EQ(Volumes().back(), Volume(70));
  CRect cancel = dlg->m_btnCancel.GetRect();
  ASSERT_EQ(plat::ui::UserClick(&dlg->m_btnCancel, cancel.Width() / 2, cancel.Height() / 2), "");
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_EQ(Volumes().back(), Volume(50));
  EXPECT_EQ(dlg->m_sldVolume.GetPos(), 50);
  EXPECT_GT(Volumes().size(), afterOk);

  // The close button is a Cancel too.
  ASSERT_EQ(OpenDialog(), dlg);
  ASSERT_EQ(DragTo(dlg, 20), 20);
  CRect close = dlg->m_btnClose.GetRect();
  ASSERT_EQ(plat::ui::UserClick(&dlg->m_btnClose, close.Width() / 2, close.Height() / 2), "");
  EXPECT_EQ(Volumes().back(), Volume(50));
  EXPECT_FALSE(dlg->IsWindowVisible());
  ::unsetenv("FAKEMEVO_SPEAKER_VOLUME");
}

TEST_F(VolumeDialog, WithoutAnEngineItOnlyCloses) {
  ::setenv("FAKEMEVO_NO_MANAGER", "1", 1);
  Open(Desk(4, 0, {true, true, false, false}), AVSkin());
  CGameAVSettingDlg* dlg = OpenDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->m_sldVolume.IsWindowEnabled());
  EXPECT_EQ(dlg->m_chkMute.GetCheck(), BST_UNCHECKED);
  tablekit_test::RenderAndKeep(dlg, "volume-dialog-no-engine.png");
  ASSERT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
  EXPECT_FALSE(dlg->IsWindowVisible());
  ASSERT_EQ(OpenDialog(), dlg);
  CRect cancel = dlg->m_btnCancel.GetRect();
  ASSERT_EQ(plat::ui::UserClick(&dlg->m_btnCancel, cancel.Width() / 2, cancel.Height() / 2), "");
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_TRUE(ReadLog(log_).empty());
}

}  // namespace
