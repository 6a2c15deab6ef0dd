// The audio and video pages of the preferences over the application's
// machine settings: what a fresh configuration shows, how the sliders follow
// the adjustment choice, and what OK and Cancel leave in the settings.
#include <QCoreApplication>
#include <string>

#include "client/dialogs/IMCap.h"
#include "client/dialogs/OptionAVDlg.h"
#include "client/dialogs/tests/PrefsWorld.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/Controls.h"

namespace {

using plat::media::CameraEntry;
using prefs_test::PrefsWorld;

// Each test opens the preferences at one page through Open and works in the callback on the live
// controls, pressing OK or Cancel there when the outcome matters. Most checks on Config() follow
// once Open has returned, since that is when the settings show what the dialog left in them. The
// fixture first puts in a null sound backend and a fixed camera table, so device lists and indexes
// do not depend on the machine. A test that needs other settings or devices must set them before
// it calls Open.
constexpr int kAudioPage = 3;
constexpr int kVideoPage = 4;

class OptionAVPagesTest : public PrefsWorld {
 protected:
  void SetUp() override {
    PrefsWorld::SetUp();
    // A failed assertion here ends SetUp before the camera table is set; the test body is then
    // skipped, but TearDown still runs.
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    // Three entries, yet the device box is expected to list two, starting with "Cam A". Box
    // positions therefore differ from the table's numbers: "Cam B" is 2 here and 1 in the box.
    plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Pellam Capture"},
                                 {1, CameraEntry::Kind::kPattern, "Cam A"},
                                 {2, CameraEntry::Kind::kPattern, "Cam B"}});
  }
  void TearDown() override {
    plat::media::ForgetCameraTable();
    // The counts are cleared after every test, though NoDevicesStoreMinusOne alone sets them, so a
    // test that stops early cannot pass them on.
    plat::ClearSoundDeviceCounts();
    PrefsWorld::TearDown();
  }
  SysConfig& Config() { return app_->m_sysConfig; }
  // The cast is unchecked, so `id` has to name a combo box on that page.
  static CComboBox* Combo(CWnd* page, UINT id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }
  static CSliderCtrl* Slider(CWnd* page, UINT id) { return static_cast<CSliderCtrl*>(page->GetDlgItem(id)); }
  static bool Enabled(CWnd* page, UINT id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static bool Checked(CWnd* page, UINT id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }
  // A person moves the slider to `pos` with the keys: to its start, then
  // by pages and steps; each key let go ends a move.
  static void MoveTo(CWnd* page, UINT id, int pos) {
    CSliderCtrl* slider = Slider(page, id);
    Focus(page, id);
    Keys(page, "{Home}");
    // PageDown is used while 10 or more remain: for a target of 12, a slider at 1 gets PageDown
    // and one at 3 gets Right. The limit of 200 keys ends the loop for a slider that cannot reach
    // `pos`, and the check below then reports it.
    for (int n = 0; n < 200 && slider->GetPos() < pos; ++n)
      Keys(page, pos - slider->GetPos() >= 10 ? "{PageDown}" : "{Right}");
    // A page may overshoot where the page is longer: step back.
    for (int n = 0; n < 200 && slider->GetPos() > pos; ++n) Keys(page, "{Left}");
    EXPECT_EQ(pos, slider->GetPos());
    // Events queued by the moves are delivered before returning, so the caller reads labels that
    // have caught up.
    QCoreApplication::sendPostedEvents();
  }
  static CWnd* Shown(CSAPrefsDialog* dlg, int index) { return dlg->GetPageRecord(index)->page; }
};

TEST_F(OptionAVPagesTest, FreshConfigurationShowsDefaults) {
  Open(kAudioPage, [&](CSAPrefsDialog* dlg) {
    CWnd* audio = Shown(dlg, kAudioPage);
    EXPECT_EQ(0, Combo(audio, IDC_AUDIO_WAVEIN)->GetCurSel());
    EXPECT_EQ(0, Combo(audio, IDC_AUDIO_WAVEOUT)->GetCurSel());
    EXPECT_TRUE(Checked(audio, IDC_AUDIO_SILENCE));
    Render(dlg, "prefs-audio.png");

    Click(dlg, IDC_PREFS_VIDEO);
    CWnd* video = Shown(dlg, kVideoPage);
    // A failed ASSERT inside the callback leaves only the callback, not the whole test.
    ASSERT_NE(nullptr, video);
    ASSERT_TRUE(video->IsWindow());
    CComboBox* devices = Combo(video, IDC_VIDEO_DEVICE);
    ASSERT_EQ(2, devices->GetCount());
    CString first;
    devices->GetLBText(0, first);
    EXPECT_EQ("Cam A", first.str());
    EXPECT_EQ(0, devices->GetCurSel());
    EXPECT_TRUE(Checked(video, IDC_VIDEO_LARGE));
    EXPECT_FALSE(Checked(video, IDC_VIDEO_SMALL));
    EXPECT_TRUE(Checked(video, IDC_VIDEO_SEND));
    EXPECT_FALSE(Checked(video, IDC_VIDEO_VFW));
    EXPECT_TRUE(Checked(video, IDC_VIDEO_AUTO));
    EXPECT_FALSE(Enabled(video, IDC_VIDEO_RATE));
    EXPECT_FALSE(Enabled(video, IDC_VIDEO_QUALITY));
    // Disabled sliders still show the configured values.
    EXPECT_EQ(5, Slider(video, IDC_VIDEO_RATE)->GetPos());
    EXPECT_EQ(85, Slider(video, IDC_VIDEO_QUALITY)->GetPos());
    EXPECT_EQ("5 fps", Text(video, IDC_VIDEO_RATE_TEXT));
    EXPECT_EQ("85", Text(video, IDC_VIDEO_QUALITY_TEXT));
    Render(dlg, "prefs-video.png");
  });
}

TEST_F(OptionAVPagesTest, ManualAdjustmentEnablesSlidersAndOkStores) {
  const INT_PTR result = Open(kVideoPage, [&](CSAPrefsDialog* dlg) {
    CWnd* video = Shown(dlg, kVideoPage);
    Click(video, IDC_VIDEO_MANUAL);
    EXPECT_TRUE(Enabled(video, IDC_VIDEO_RATE));
    EXPECT_TRUE(Enabled(video, IDC_VIDEO_QUALITY));
    MoveTo(video, IDC_VIDEO_RATE, 12);
    EXPECT_EQ("12 fps", Text(video, IDC_VIDEO_RATE_TEXT));
    MoveTo(video, IDC_VIDEO_QUALITY, 70);
    EXPECT_EQ("70", Text(video, IDC_VIDEO_QUALITY_TEXT));
    // The second camera, chosen with the keys in the device box.
    Focus(video, IDC_VIDEO_DEVICE);
    Keys(video, "{Down}");
    EXPECT_EQ(1, Combo(video, IDC_VIDEO_DEVICE)->GetCurSel());
    Click(video, IDC_VIDEO_SMALL);
    Render(dlg, "prefs-video-manual.png");
    // Going back to automatic after moving the sliders shows that mode and values are stored
    // apart: m_nVideoMode ends as 0, while 12 and 70 are still written.
    Click(video, IDC_VIDEO_AUTO);
    EXPECT_FALSE(Enabled(video, IDC_VIDEO_RATE));
    Click(dlg, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  // The stored index is the position in the box, so "Cam B" gives 1.
  EXPECT_EQ(1, Config().m_nVideoIndex);
  EXPECT_EQ(0, Config().m_nVideoSize);
  EXPECT_EQ(0, Config().m_nVideoMode);
  EXPECT_EQ(12, Config().m_nFrameRate);
  EXPECT_EQ(70, Config().m_nVideoQuality);
  EXPECT_EQ(1, Config().m_nSendVideo);
}

TEST_F(OptionAVPagesTest, CancelKeepsEveryValue) {
  const INT_PTR result = Open(kVideoPage, [&](CSAPrefsDialog* dlg) {
    CWnd* video = Shown(dlg, kVideoPage);
    Click(video, IDC_VIDEO_MANUAL);
    MoveTo(video, IDC_VIDEO_RATE, 20);
    // Edits are pending on two pages when Cancel is pressed, and neither page may write its own.
    Click(dlg, IDC_PREFS_AUDIO);
    Click(Shown(dlg, kAudioPage), IDC_AUDIO_SILENCE);  // checked before
    Click(dlg, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(5, Config().m_nFrameRate);
  EXPECT_EQ(0, Config().m_nVideoMode);
  EXPECT_EQ(1, Config().m_nSilence);
}

TEST_F(OptionAVPagesTest, OkWithoutVideoPageLeavesVideoValues) {
  // 7 is past the two listed cameras, so a write from the video page would not be expected to keep
  // it. That page is not opened here.
  Config().m_nVideoIndex = 7;
  Config().m_nFrameRate = 9;
  const INT_PTR result = Open(kAudioPage, [&](CSAPrefsDialog* dlg) {
    Click(Shown(dlg, kAudioPage), IDC_AUDIO_SILENCE);  // checked before
    Click(dlg, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(0, Config().m_nSilence);
  EXPECT_EQ(7, Config().m_nVideoIndex);
  EXPECT_EQ(9, Config().m_nFrameRate);
}

TEST_F(OptionAVPagesTest, StoredIndexBeyondDevicesSelectsNothing) {
  // The first case sits on the boundary: two cameras make 2 the first invalid index, and one sound
  // input makes 1 the first invalid one. The second case lies well beyond both.
  struct Case {
    int waveIn, videoIndex;
  } cases[] = {{1, 2}, {5, 9}};
  for (const Case& c : cases) {
    Config().m_nWaveIn = c.waveIn;
    Config().m_nVideoIndex = c.videoIndex;
    Open(kVideoPage, [&](CSAPrefsDialog* dlg) {
      EXPECT_EQ(-1, Combo(Shown(dlg, kVideoPage), IDC_VIDEO_DEVICE)->GetCurSel());
      Click(dlg, IDC_PREFS_AUDIO);
      EXPECT_EQ(-1, Combo(Shown(dlg, kAudioPage), IDC_AUDIO_WAVEIN)->GetCurSel());
    });
  }
}

TEST_F(OptionAVPagesTest, NoDevicesStoreMinusOne) {
  plat::media::SetCameraTable({});
  plat::SetSoundDeviceCounts(0, 0);
  const INT_PTR result = Open(kAudioPage, [&](CSAPrefsDialog* dlg) {
    // The video page has to be visited for its index to be stored;
    // OkWithoutVideoPageLeavesVideoValues shows the value staying when it is not.
    Click(dlg, IDC_PREFS_VIDEO);
    EXPECT_EQ(0, Combo(Shown(dlg, kVideoPage), IDC_VIDEO_DEVICE)->GetCount());
    Click(dlg, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(-1, Config().m_nWaveIn);
  EXPECT_EQ(-1, Config().m_nWaveOut);
  EXPECT_EQ(-1, Config().m_nVideoIndex);
}

}  // namespace
