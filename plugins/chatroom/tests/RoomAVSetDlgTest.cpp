// The room's audio/video settings window on a recording room window with a
// fake mixer: the switches it reports, the volumes its sliders set, how it
// hides and how it looks.
#include "plugins/chatroom/RoomAVSetDlg.h"

#include <QTest>

#include "plugins/chatroom/tests/AVPanelFixture.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace IMPTPChat;
using avpanel_test::kMasterVolume;
using avpanel_test::kMax;
using avpanel_test::kMicVolume;
using avpanel_test::kWaveVolume;
using testing_support::WaitFor;

// Drives the settings window through clicks, keys and drags, and checks both ends: the messages
// the room window records and the values held by the fake mixer. Each test gets a fresh room and a
// dialog built on it, still hidden, so tests that use real input call Show first. Radio changes
// travel to the room as messages, while slider changes go to the mixer lines. The last tests check
// the conversion between volume and slider position on its own, and then the layout.
class RoomAVSetTest : public avpanel_test::AVPanelTest {
 protected:
  void SetUp() override {
    AVPanelTest::SetUp();
    ASSERT_TRUE(room.Open(300, 200));
    dlg = std::make_unique<CRoomAVSetDlg>(&room);
    ASSERT_NE(nullptr, dlg->GetSafeHwnd());
  }
  void TearDown() override {
    // The dialog was built with a pointer to the room, so it goes before the room's window is
    // destroyed.
    dlg.reset();
    room.DestroyWindow();
    AVPanelTest::TearDown();
  }
  void Show() {
    dlg->ShowWindow(SW_SHOW);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on after the
    // failure is recorded.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  }
  // A mouse click on a radio, as the user makes it.
  void ClickRadio(int id) {
    CWnd* radio = dlg->GetDlgItem(id);
    CRect r;
    radio->GetClientRect(&r);
    // UserClick returns an empty string when the click was delivered, and otherwise the text that
    // the failed check prints.
    EXPECT_EQ("", plat::ui::UserClick(radio, 6, r.Height() / 2)) << id;
  }
  // The cast is unchecked, so id must name one of the dialog's radio buttons.
  int Check(int id) { return static_cast<CMacRadioButton*>(dlg->GetDlgItem(id))->GetCheck(); }

  // Declared before dlg, so that on destruction, which runs in reverse order, the dialog still
  // goes first.
  avpanel_test::RecordingRoom room{77, ROOM_TYPE_LARGE};
  std::unique_ptr<CRoomAVSetDlg> dlg;
};

TEST_F(RoomAVSetTest, HiddenToolWindowThatEscapeAndTheCloseButtonOnlyHide) {
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_TRUE(dlg->GetExStyle() & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(dlg->GetExStyle() & WS_EX_APPWINDOW);
  EXPECT_EQ(Qt::Tool, dlg->GetWidget()->windowType());
  EXPECT_EQ(nullptr, dlg->GetParent());  // floats above the room, not inside it

  Show();
  EXPECT_EQ("", plat::ui::UserKey(dlg.get(), "{Escape}"));
  EXPECT_FALSE(dlg->IsWindowVisible());
  // Hidden but not destroyed: the window handle must survive, because the same dialog is shown
  // again below.
  EXPECT_TRUE(::IsWindow(dlg->GetSafeHwnd()));

  Show();
  Click(*dlg, IDC_AVSET_HIDE);
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_TRUE(::IsWindow(dlg->GetSafeHwnd()));
  EXPECT_TRUE(room.received.empty());
}

TEST_F(RoomAVSetTest, SetAVStateSelectsOneRadioOfEachPair) {
  // The cases run on one dialog without a reset: the second flips both pairs, and the third
  // changes only the sound pair, so a radio left over from the case before would show up.
  struct Case {
    bool sound, video;
    int soundOn, soundOff, videoOn, videoOff;
  } cases[] = {{true, false, 1, 0, 0, 1}, {false, true, 0, 1, 1, 0}, {true, true, 1, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sound << c.video);
    dlg->SetAVState(c.sound, c.video, 10002);
    EXPECT_EQ(c.soundOn, Check(IDC_AVSET_SOUND_ON));
    EXPECT_EQ(c.soundOff, Check(IDC_AVSET_SOUND_OFF));
    EXPECT_EQ(c.videoOn, Check(IDC_AVSET_VIDEO_ON));
    EXPECT_EQ(c.videoOff, Check(IDC_AVSET_VIDEO_OFF));
    EXPECT_EQ(10002u, dlg->GetUserNumber());
  }
  // Setting the state from code must not echo back to the room as if the user had switched
  // something.
  EXPECT_TRUE(room.received.empty());
}

TEST_F(RoomAVSetTest, OnlyAChangedRadioSendsTheSwitch) {
  Show();
  // Puts both pairs on, so the next two clicks hit radios that are already selected; 4321 is the
  // number each switch message must carry.
  dlg->SetAVState(true, true, 4321);
  ClickRadio(IDC_AVSET_SOUND_ON);  // already selected
  ClickRadio(IDC_AVSET_VIDEO_ON);
  EXPECT_TRUE(room.received.empty());

  struct Step {
    int radio;
    BYTE kind, on;
  } steps[] = {{IDC_AVSET_SOUND_OFF, AVSWITCH_SOUND, 0},
               {IDC_AVSET_VIDEO_OFF, AVSWITCH_VIDEO, 0},
               {IDC_AVSET_SOUND_ON, AVSWITCH_SOUND, 1},
               {IDC_AVSET_VIDEO_ON, AVSWITCH_VIDEO, 1}};
  // Both pairs start on, and each step selects the other radio of its pair, so each first click is
  // a real change. The record is emptied before each step, so the count of 1 belongs to that step
  // alone.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.radio);
    room.received.clear();
    ClickRadio(s.radio);
    ASSERT_EQ(1u, room.received.size());  // sent: it is there when the click returns
    EXPECT_EQ(WM_ROOM_AVSETTING, room.received[0].message);
    EXPECT_EQ(4321u, room.received[0].avSwitch.uin);
    EXPECT_EQ(s.kind, room.received[0].avSwitch.kind);
    EXPECT_EQ(s.on, room.received[0].avSwitch.on);
    ClickRadio(s.radio);  // the same again: nothing
    EXPECT_EQ(1u, room.received.size());
  }
}

TEST_F(RoomAVSetTest, SlidersStartFromTheMixerAndSetVolumesOnRelease) {
  Show();
  dlg->InitVolumeSliders();
  EXPECT_EQ(24, Slider(*dlg, IDC_AVSET_OUTPUT)->GetPos());  // 16383 x 100 / 65535
  // The microphone line starts at half the range: 32767 x 100 / 65535 is 49.99, cut down to 49.
  EXPECT_EQ(49, Slider(*dlg, IDC_AVSET_INPUT)->GetPos());
  EXPECT_EQ(100, Slider(*dlg, IDC_AVSET_OUTPUT)->GetRangeMax());

  // The input slider at 0 still asks for 1 % of the range.
  DragTo(*dlg, IDC_AVSET_INPUT, 0);
  // 65535 / 100 in whole numbers is 655, the same volume that position 1 gives.
  EXPECT_EQ(std::vector<LONG>{kMax / 100}, fake->Values(kMicVolume));

  // About half way: the share of the range the slider shows.
  int got = 0;
  DragTo(*dlg, IDC_AVSET_OUTPUT, 50, &got);
  EXPECT_NEAR(50, got, 1);
  // The drag may land one step off, so the expected volume comes from the position actually
  // reached: 50 gives 50 x 65535 / 100 = 32767.
  const LONG share = got * kMax / 100;
  // The output slider sets two lines, master and wave, with the same value on both channels; the
  // microphone line has a single channel.
  EXPECT_EQ((std::vector<LONG>{share, share}), fake->Values(kMasterVolume));
  EXPECT_EQ((std::vector<LONG>{share, share}), fake->Values(kWaveVolume));
  DragTo(*dlg, IDC_AVSET_OUTPUT, 100);
  EXPECT_EQ((std::vector<LONG>{kMax, kMax}), fake->Values(kWaveVolume));

  // Changes made elsewhere move the sliders.
  fake->Values(kWaveVolume) = {kMax, kMax};
  fake->Raise(kWaveVolume);
  // The input slider was last dragged to 0, so finding it at 100 shows that the raised change
  // moved it.
  fake->Values(kMicVolume) = {kMax};
  fake->Raise(kMicVolume);
  EXPECT_TRUE(WaitFor([&] { return Slider(*dlg, IDC_AVSET_OUTPUT)->GetPos() == 100; }, 5000));
  EXPECT_TRUE(WaitFor([&] { return Slider(*dlg, IDC_AVSET_INPUT)->GetPos() == 100; }, 5000));
}

TEST_F(RoomAVSetTest, WithoutAMixerSlidersStayAtZeroAndSetNothing) {
  Show();
  plat::media::InstallMixerBackend(nullptr);
  // Both sliders are moved off zero first, so that a reading of 0 afterwards proves
  // InitVolumeSliders reset them.
  Slider(*dlg, IDC_AVSET_OUTPUT)->SetPos(30);
  Slider(*dlg, IDC_AVSET_INPUT)->SetPos(30);
  dlg->InitVolumeSliders();
  EXPECT_EQ(0, Slider(*dlg, IDC_AVSET_OUTPUT)->GetPos());
  EXPECT_EQ(0, Slider(*dlg, IDC_AVSET_INPUT)->GetPos());
  for (int id : {IDC_AVSET_OUTPUT, IDC_AVSET_INPUT}) DragTo(*dlg, id, 60);
  EXPECT_EQ(0, fake->opens);
  // The fake still holds its starting volumes, a quarter of the range for wave and half for the
  // microphone, although both sliders were dragged.
  EXPECT_EQ((std::vector<LONG>{kMax / 4, kMax / 4}), fake->Values(kWaveVolume));
  EXPECT_EQ(std::vector<LONG>{kMax / 2}, fake->Values(kMicVolume));
}

TEST_F(RoomAVSetTest, SliderPositionsAndVolumes) {
  struct Case {
    int current, minimum, maximum, pos;
  } cases[] = {
      {0, 0, 65535, 0},        // 0 counts as 1
      {65535, 0, 65535, 100},  //
      {32767, 0, 65535, 49},   //
      {5, 5, 5, 100},          // a range of 0 counts as 1, kept at most 100
      {-1, -1, -1, 0},         // no mixer: never a wrapped position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(c.pos, VolumeToSliderPos(c.current, c.minimum, c.maximum));
  }
  // Positions are percentages of the range, rounded down: 1 gives 655 and 100 gives the full
  // 65535. The limits -1 and -1 stand for no mixer and must give 0, not a huge unsigned number.
  EXPECT_EQ(655u, SliderPosToVolume(1, 0, 65535));
  EXPECT_EQ(65535u, SliderPosToVolume(100, 0, 65535));
  EXPECT_EQ(0u, SliderPosToVolume(50, -1, -1));
}

TEST_F(RoomAVSetTest, LooksLikeTheSkin) {
  dlg->InitVolumeSliders();
  dlg->SetAVState(true, false, 1000);
  Show();
  const QImage shot = sallivo_test::RenderKept(dlg.get(), "room-avset");
  ASSERT_FALSE(shot.isNull());
  CRect client;
  dlg->GetClientRect(&client);
  // The close button sits in the top right corner, one fifth of its picture wide.
  CIMImage& picture = CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_MIN];
  CRect close;
  dlg->GetDlgItem(IDC_AVSET_HIDE)->GetWindowRect(&close);
  // GetWindowRect answers in screen coordinates, so the rectangle is converted before it is
  // compared with the client area.
  dlg->ScreenToClient(&close);
  // This leaves 5 pixels to the right of the button: with a client 200 wide and a picture 100
  // wide, the button is 20 wide and runs from 175 to 195.
  EXPECT_EQ(client.Width() - picture.GetWidth() / 5 - 5, close.left);
  EXPECT_EQ(3, close.top);
  EXPECT_EQ(picture.GetWidth() / 5, close.Width());
  // Every control lies inside the window.
  for (int id : {IDC_AVSET_SOUND_ON, IDC_AVSET_SOUND_OFF, IDC_AVSET_VIDEO_ON, IDC_AVSET_VIDEO_OFF, IDC_AVSET_OUTPUT,
                 IDC_AVSET_INPUT, IDC_AVSET_SPEAKER, IDC_AVSET_MIC, IDC_AVSET_SOUND_LABEL, IDC_AVSET_VIDEO_LABEL}) {
    SCOPED_TRACE(id);
    CRect r;
    dlg->GetDlgItem(id)->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    EXPECT_TRUE(client.PtInRect(r.TopLeft()));
    // A rectangle's right and bottom edges lie just past its last pixel, so they may equal the
    // client's edges, while the top left corner must be strictly inside.
    EXPECT_LE(r.right, client.right);
    EXPECT_LE(r.bottom, client.bottom);
  }
}

}  // namespace
