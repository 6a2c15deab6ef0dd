// The big room's video panel, on a recording room window with the default
// skin: countdown, clicks, frames from the message and from the receiver's
// thread, the level bar and how an occupied panel looks.
#include "plugins/chatroom/VideoPanel.h"

#include <QImage>
#include <atomic>
#include <thread>

#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "plugins/chatroom/tests/SlotWindowFixture.h"
#include "testing/common/DecodedVideo.h"
#include "testing/common/WaitFor.h"

namespace {

using IMPTPChat::CVideoPanel;
using sallivo_test::At;
using sallivo_test::CountNear;
using testing_support::WaitFor;

// Counts the countdown ticks and then lets the real handler run, so a test can wait for a given
// tick instead of guessing how long it takes. Other timer ids pass through uncounted.
class CountingPanel : public CVideoPanel {
 public:
  std::atomic<int> ticks{0};

 protected:
  void OnTimer(UINT_PTR id) override {
    if (id == IMPTPChat::TIMER_VIDEO_PANEL_COUNTDOWN) ++ticks;
    CVideoPanel::OnTimer(id);
  }
};

// The room is given to Create for both arguments, and the tests read what the panel told it from
// room.received and room.actions.
class VideoPanelTest : public sallivo_test::SlotWindowTest {
 protected:
  // A 200 x 180 panel showing 160 x 120 video, as slot `slot`.
  void Make(CVideoPanel& panel, int slot = 0) {
    // Both indexes are set before Create, so the window comes into being with them in place.
    panel.m_nVideoSizeIndex = 0;
    panel.m_nSlotIndex = slot;
    // A failed assertion returns from Make alone: the failure is recorded, but the calling test
    // runs on.
    ASSERT_TRUE(panel.Create(&room, &room));
    panel.MoveWindow(10, 10, 200, 180);
    panel.ShowWindow(SW_SHOW);
  }
  void Occupy(CVideoPanel& panel, WORD seconds = 0) {
    panel.m_bOccupied = 1;
    // 4321 is the member number that the switch, menu and chat target messages must carry back, 2
    // picks the face drawn while no video has come, and seconds is where the countdown starts.
    panel.SetPanelUser("Alice", 1, 4321, 8, 2, 0, seconds);
    panel.Invalidate();
  }
  // A person's click, or the mouse only moved, on the centre of a part of
  // the panel.
  static std::string Click(CVideoPanel& panel, const CRect& part) {
    return plat::ui::UserClick(&panel, part.CenterPoint().x, part.CenterPoint().y);
  }
  static std::string Hover(CVideoPanel& panel, const CRect& part) {
    return plat::ui::UserMove(&panel, part.CenterPoint().x, part.CenterPoint().y);
  }
  static const QColor kTimerRed;
};
const QColor VideoPanelTest::kTimerRed(255, 0, 0);

TEST_F(VideoPanelTest, RegionsFollowTheSkinAndTheStrip) {
  CVideoPanel panel;
  Make(panel);
  // This is 192 wide and 146 high, 4 in from the left, top and right. It ends 6 above the strip,
  // whose top is 180 - 24 = 156.
  EXPECT_EQ(panel.GetVideoRect(), CRect(4, 4, 196, 150));
  const CRect strip(0, 180 - 24, 200, 180);
  // Left to right: 0, 1, 2, 3, 6, 7, 4, 5, all inside the strip.
  const int order[] = {0, 1, 2, 3, 6, 7, 4, 5};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(order[i]);
    const CRect r = panel.GetRegion(order[i]);
    EXPECT_GT(r.Width(), 0);
    EXPECT_GE(r.top, strip.top);
    EXPECT_LE(r.bottom, strip.bottom);
    if (i > 0) {
      // Each region is compared with the one before it on screen, not the one numbered before it:
      // region 6 is checked against 3, and 4 against 7. Equal edges pass, since a rectangle's
      // right edge lies just outside it.
      EXPECT_GE(r.left, panel.GetRegion(order[i - 1]).right);
    }
  }
  // The loop bounds the regions only by height, so the panel's right edge is checked here.
  EXPECT_LE(panel.GetRegion(CVideoPanel::REGION_SLOT).right, 200);
}

TEST_F(VideoPanelTest, OnlySlotZeroCountsDown) {
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    // A new panel for each slot keeps slot 0's text and tooltip from carrying over to slot 1.
    CVideoPanel panel;
    Make(panel, slot);
    Occupy(panel, 90);
    // The tooltip becomes active only under the mouse, so both slots get the same hover, and slot
    // 1 must still have no tool to show.
    ASSERT_EQ("", Hover(panel, panel.GetRegion(CVideoPanel::REGION_TIMER)));
    const QImage shot = plat::ui::RenderToImage(&panel);
    const int red = CountNear(shot, panel.GetRegion(CVideoPanel::REGION_TIMER), kTimerRed);
    if (slot == 0) {
      // 90 seconds are 1 minute and 30 seconds.
      EXPECT_EQ(panel.CountdownText(), CString("01:30"));
      EXPECT_GT(red, 0);
      EXPECT_TRUE(panel.GetToolTip().IsActive());
      EXPECT_EQ(panel.GetToolTip().GetActiveToolText(), CString("倒计时结束,将自动下麦"));
    } else {
      EXPECT_TRUE(panel.CountdownText().IsEmpty());
      EXPECT_EQ(red, 0);
      EXPECT_EQ(panel.GetToolTip().GetToolCount(), 0);
      EXPECT_FALSE(panel.GetToolTip().IsActive());
    }
  }
}

TEST_F(VideoPanelTest, TheCountdownRunsOutAndItsTimerStops) {
  CountingPanel panel;
  Make(panel);
  Occupy(panel, 2);
  // Setting a timer id that is already running replaces that timer, so there is one tick a second
  // however the countdown was started.
  panel.SetTimer(IMPTPChat::TIMER_VIDEO_PANEL_COUNTDOWN, 1000);
  // The wait is for exactly one tick, so the text and picture below belong to the moment when 2
  // has dropped to 1, before the next tick comes.
  ASSERT_TRUE(WaitFor([&] { return panel.ticks.load() == 1; }, 5000));
  EXPECT_EQ(panel.CountdownText(), CString("00:01"));
  EXPECT_GT(CountNear(plat::ui::RenderToImage(&panel), panel.GetRegion(CVideoPanel::REGION_TIMER), kTimerRed), 0);
  ASSERT_TRUE(WaitFor([&] { return panel.ticks.load() == 2; }, 5000));
  // 0 is not drawn.
  EXPECT_TRUE(panel.CountdownText().IsEmpty());
  EXPECT_EQ(CountNear(plat::ui::RenderToImage(&panel), panel.GetRegion(CVideoPanel::REGION_TIMER), kTimerRed), 0);
  // No tick comes after the last one.
  testing_support::PumpFor(1500);
  EXPECT_EQ(panel.ticks.load(), 2);
  EXPECT_EQ(panel.m_nRemainSeconds, 0);
}

TEST_F(VideoPanelTest, SwitchesOfAnEmptySlotDoNothing) {
  CVideoPanel panel;
  Make(panel);
  for (int region : {CVideoPanel::REGION_MIC, CVideoPanel::REGION_CAMERA, CVideoPanel::REGION_SLOT,
                     CVideoPanel::REGION_NAME}) {
    EXPECT_EQ("", Click(panel, panel.GetRegion(region))) << region;
  }
  EXPECT_EQ("", Click(panel, panel.GetVideoRect()));
  // Gives anything the clicks may have queued time to reach the room before it is checked for
  // silence.
  testing_support::PumpFor(20);
  EXPECT_TRUE(room.received.empty());
  EXPECT_TRUE(room.actions.empty());
  // A microphone click that got through would have turned this to 0, as it does on an occupied
  // slot.
  EXPECT_EQ(panel.m_bAudioOn, 1);
}

TEST_F(VideoPanelTest, SwitchesOfAnOccupiedSlotToggleAndTellTheRoom) {
  CVideoPanel panel;
  Make(panel);
  Occupy(panel);
  // The two switches start in opposite states, so one click shows a switch going off and the other
  // shows one going on.
  panel.m_bAudioOn = 1;
  panel.m_bVideoOn = 0;
  ASSERT_EQ("", Click(panel, panel.GetRegion(CVideoPanel::REGION_MIC)));
  ASSERT_EQ("", Click(panel, panel.GetRegion(CVideoPanel::REGION_CAMERA)));
  ASSERT_EQ("", Click(panel, panel.GetRegion(CVideoPanel::REGION_SLOT)));
  // Read without waiting: the messages must have reached the room by the time each click returns.
  // The size is asserted first because the lines below index the entries.
  ASSERT_EQ(room.received.size(), 3u);
  EXPECT_EQ(room.received[0].message, IMPTPChat::WM_ROOM_AVSWITCH);
  EXPECT_EQ(room.received[0].avSwitch.uin, 4321u);
  EXPECT_EQ(room.received[0].avSwitch.kind, IMPTPChat::AVSWITCH_SOUND);
  // The message carries the state after the click, not the one before it: sound went from 1 to 0.
  EXPECT_EQ(room.received[0].avSwitch.on, 0);
  EXPECT_EQ(room.received[1].avSwitch.kind, IMPTPChat::AVSWITCH_VIDEO);
  EXPECT_EQ(room.received[1].avSwitch.on, 1);
  EXPECT_EQ(room.received[2].message, IMPTPChat::WM_ROOM_MEMBERMENU);
  EXPECT_EQ(room.received[2].wParam, 0u);
  // The menu request names the member in lParam, with wParam left at 0.
  EXPECT_EQ(room.received[2].lParam, 4321);
  EXPECT_EQ(panel.m_bAudioOn, 0);
  EXPECT_EQ(panel.m_bVideoOn, 1);
}

TEST_F(VideoPanelTest, NameAndVideoClicksMakeTheMemberTheChatTarget) {
  CVideoPanel panel;
  Make(panel);
  Occupy(panel);
  ASSERT_EQ("", Click(panel, panel.GetRegion(CVideoPanel::REGION_NAME)));
  ASSERT_EQ("", Click(panel, panel.GetVideoRect()));
  // Chat target actions are waited for, unlike the switch messages, and they arrive in
  // room.actions rather than room.received. Both clicks must give the same action.
  ASSERT_TRUE(WaitFor([&] { return room.actions.size() == 2; }));
  for (const auto& a : room.actions) {
    EXPECT_EQ(a.wParam, 1u);
    EXPECT_EQ(a.lParam, 4321);
  }
  EXPECT_TRUE(room.received.empty());
}

TEST_F(VideoPanelTest, TheToolButtonWorksOnlyWhileShownAndEnabled) {
  CVideoPanel panel;
  Make(panel, 1);
  // The region is taken once and used for each click, including the one made while the button is
  // hidden.
  const CRect tool = panel.GetRegion(CVideoPanel::REGION_TOOL);
  panel.ShowToolButtons(false);
  ASSERT_EQ("", Click(panel, tool));
  panel.ShowToolButtons(true);
  panel.EnableToolButton(false);
  ASSERT_EQ("", Click(panel, tool));
  testing_support::PumpFor(20);
  EXPECT_TRUE(room.received.empty());

  // Enabled, it works on an empty slot too: take it, then leave the queue.
  panel.EnableToolButton(true);
  ASSERT_EQ("", Click(panel, tool));
  panel.SetButtonState(1);
  ASSERT_EQ("", Click(panel, tool));
  panel.SetButtonState(2);
  ASSERT_EQ("", Click(panel, tool));
  ASSERT_TRUE(WaitFor([&] { return room.received.size() == 3; }));
  // The button's starting state asks for the microphone with 1; states 1 and 2 both send 0. wParam
  // is 1, the slot index given to Make.
  const LPARAM want[] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(room.received[i].message, IMPTPChat::WM_ROOM_MICREQUEST);
    EXPECT_EQ(room.received[i].wParam, 1u);
    EXPECT_EQ(room.received[i].lParam, want[i]);
  }
}

TEST_F(VideoPanelTest, AFrameMessageWithoutASenderOnlyMarksVideoArrived) {
  CVideoPanel panel;
  Make(panel);
  // Hidden first, so that a panel shown by the message would be noticed below.
  panel.ShowWindow(SW_HIDE);
  EXPECT_EQ(panel.m_bVideoArrived, 0u);
  EXPECT_EQ(panel.SendMessage(WM_AVIO_VIDEO, 9, 0), 0);
  EXPECT_EQ(panel.m_bVideoArrived, 1u);
  EXPECT_FALSE(panel.IsWindowVisible());
  // Video switched off: frames are ignored.
  testing_support::PlainEndpoint endpoint(2);
  // The endpoint's address travels in lParam, where the 0 above stood for no sender.
  panel.m_bVideoEnabled = 0;
  EXPECT_EQ(panel.SendMessage(WM_AVIO_VIDEO, 9, reinterpret_cast<LPARAM>(&endpoint)), 0);
}

// The pattern's bars, left to right.
const QColor kBars[] = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
                        QColor(255, 0, 255), QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0)};

// Samples the middle of each of eight equal bars. With the 192 wide rectangle starting at 4, a bar
// is 24 wide, so the first sample is at x = 4 + 12 = 16 and the last at 4 + 180 = 184.
void ExpectBars(const QImage& shot, const CRect& video) {
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int x = video.left + (2 * i + 1) * video.Width() / 16;
    EXPECT_TRUE(sallivo_test::Close(shot.pixel(x, video.top + video.Height() * 3 / 4), kBars[i]));
  }
}

TEST_F(VideoPanelTest, FramesFromTheReceiversThreadShowOnceTheUiThreadRan) {
  testing_support::PatternSender sender;
  ASSERT_TRUE(sender.Ok());
  testing_support::PlainEndpoint endpoint(1);
  CVideoPanel panel;
  Make(panel);
  Occupy(panel);
  // The panel starts hidden, so the wait below also proves that an arriving frame brings it into
  // view.
  panel.ShowWindow(SW_HIDE);
  // Registers the panel object itself, so frames reach it by a call on the decoding thread. The
  // next test registers the window handle instead.
  endpoint.SetRemoteMedieaInterFace(&panel);
  EXPECT_EQ(endpoint.DecodeOnThread({sender.Frame(0), sender.Frame(1)}, 4321), 2);
  // Showing the window is left to the UI thread, so decoding may be over before the panel is
  // visible. The slot is occupied, so the bars must also have replaced the face.
  ASSERT_TRUE(WaitFor([&] { return panel.m_bVideoArrived == 1 && panel.IsWindowVisible(); }));
  const QImage shot = plat::ui::RenderToImage(&panel);
  plat::ui::RenderToPng(&panel, sallivo_test::ArtefactPath("video-panel-frame.png").c_str());
  ExpectBars(shot, panel.GetVideoRect());
}

TEST_F(VideoPanelTest, FramesSentByTheEndpointShowToo) {
  testing_support::PatternSender sender;
  ASSERT_TRUE(sender.Ok());
  testing_support::PlainEndpoint endpoint(1);
  CVideoPanel panel;
  Make(panel);
  endpoint.SetRemoteVideoRcvWnd(panel.GetSafeHwnd());
  // A UI thread too busy to take a frame within the sender's wait misses it
  // (the decoder drops it for the window); at least one gets through.
  EXPECT_GE(endpoint.DecodeOnThread({sender.Frame(0), sender.Frame(1), sender.Frame(2)}, 4321), 1);
  // Needs no wait, since a frame counted as taken has already been handled by the window. The slot
  // is empty here, and its video is drawn all the same.
  EXPECT_EQ(panel.m_bVideoArrived, 1u);
  ExpectBars(plat::ui::RenderToImage(&panel), panel.GetVideoRect());
}

TEST_F(VideoPanelTest, HalfTheLoudestLevelFillsHalfTheBar) {
  CVideoPanel panel;
  Make(panel);
  // 16384 is half of the 16-bit peak of 32767, rounded up.
  panel.SendMessage(WM_AVIO_AUDIO, 16384, 0);
  const QImage shot = plat::ui::RenderToImage(&panel);
  CRect inner = panel.GetLevelBarRect();
  // Takes off the one pixel frame, so that the halves are measured on the filled part alone.
  inner.DeflateRect(1, 1);
  const int y = inner.CenterPoint().y;
  const QColor level(115, 189, 202), empty(192, 192, 192);
  EXPECT_TRUE(sallivo_test::Close(shot.pixel(inner.left, y), level, 0));
  EXPECT_TRUE(sallivo_test::Close(shot.pixel(inner.left + inner.Width() / 2 - 1, y), level, 0));
  // The colour must change exactly at the middle: the pixel before it is still filled and this one
  // is not. Tolerance 0 allows no blended edge.
  EXPECT_TRUE(sallivo_test::Close(shot.pixel(inner.left + inner.Width() / 2, y), empty, 0));
  EXPECT_TRUE(sallivo_test::Close(shot.pixel(inner.right - 1, y), empty, 0));
  // Switched off, the bar is left as it was.
  panel.m_bLevelEnabled = 0;
  // The loudest level would fill the bar to its right end, so an empty last pixel shows that it
  // was ignored.
  panel.SendMessage(WM_AVIO_AUDIO, 32767, 0);
  const QImage after = plat::ui::RenderToImage(&panel);
  EXPECT_TRUE(sallivo_test::Close(after.pixel(inner.right - 1, y), empty, 0));
  EXPECT_TRUE(sallivo_test::Close(after.pixel(inner.left, y), level, 0));
}

TEST_F(VideoPanelTest, EscapeDoesNotCloseThePanel) {
  CVideoPanel panel;
  Make(panel);
  // A person clicks into the panel and presses Escape there.
  ASSERT_EQ("", plat::ui::UserFocus(&room, panel.GetDlgCtrlID()));
  // Checked first because the key goes in through the room's window and lands wherever the focus
  // is.
  ASSERT_EQ(CWnd::GetFocus(), &panel);
  ASSERT_EQ("", plat::ui::UserKey(&room, "{Escape}"));
  testing_support::PumpFor(20);
  EXPECT_TRUE(panel.IsWindowVisible());
}

TEST_F(VideoPanelTest, AnOccupiedPanelShowsFaceNameAndIcons) {
  CVideoPanel panel;
  Make(panel);
  // Drawn before anyone sits down, as the baseline that the occupied picture is compared with.
  const QImage empty = sallivo_test::RenderKept(&panel, "video-panel-empty");
  Occupy(panel, 75);
  const QImage shot = sallivo_test::RenderKept(&panel, "video-panel-occupied");
  ASSERT_EQ(shot.size(), QSize(200, 180));
  // The skin's background shows outside the video and the strip.
  EXPECT_EQ(shot.pixel(1, 100), empty.pixel(1, 100));
  // Face 2 fills the video rectangle while no video has come.
  const CRect video = panel.GetVideoRect();
  EXPECT_TRUE(sallivo_test::Close(shot.pixel(video.CenterPoint().x, video.CenterPoint().y), FaceColour(2), 8));
  // Makes sure the empty panel does not already have the face's colour there, which would let the
  // check above pass without a face.
  EXPECT_FALSE(sallivo_test::Close(empty.pixel(video.CenterPoint().x, video.CenterPoint().y), FaceColour(2), 8));
  // The name band holds dark text, the timer red text, and the icons differ
  // from the empty panel.
  EXPECT_GT(CountNear(shot, panel.GetRegion(CVideoPanel::REGION_NAME), QColor(0, 0, 0), 60), 5);
  EXPECT_GT(CountNear(shot, panel.GetRegion(CVideoPanel::REGION_TIMER), kTimerRed), 5);
  for (int region : {CVideoPanel::REGION_NET, CVideoPanel::REGION_LEVEL, CVideoPanel::REGION_MIC,
                     CVideoPanel::REGION_SLOT}) {
    SCOPED_TRACE(region);
    const CRect r = panel.GetRegion(region);
    EXPECT_NE(shot.copy(r.left, r.top, r.Width(), r.Height()), empty.copy(r.left, r.top, r.Width(), r.Height()));
  }
}

}  // namespace
