// The ten-person room's member video window, on a recording room window with
// the default skin: names, pictures, frames and levels, tool tips, icon
// clicks and the microphone button.
#include <QImage>
#include <memory>

#include "platform/sys/Path.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/IpVideoShow.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "plugins/chatroom/tests/SlotWindowFixture.h"
#include "testing/common/DecodedVideo.h"
#include "testing/common/PainterWarnings.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

using IMPTPChat::CIpVideoShow;
using sallivo_test::At;
using sallivo_test::Close;
using testing_support::WaitFor;

class MemberVideoShowTest : public sallivo_test::SlotWindowTest {
 protected:
  void SetUp() override {
    SlotWindowTest::SetUp();
    // The member pictures come with the program.
    host.SetRootDir(plat::ProgramFolder() + "\\");
    IMBase::SetIMInstance(&host);
  }
  void TearDown() override {
    IMBase::SetIMInstance(nullptr);
    IMPTPChat::SetVideoDisplayMode(0);
    SlotWindowTest::TearDown();
  }
  // A slot window as the room makes it, shown, 176 x 194 like its skin.
  std::unique_ptr<CIpVideoShow> Make() {
    auto show = std::make_unique<CIpVideoShow>();
    show->SetOwner(&room, &room);
    EXPECT_TRUE(show->Create(CRect(0, 0, 10, 10), &room));
    show->MoveWindow(4, 4, 176, 194);
    show->ShowWindow(SW_SHOW);
    return show;
  }
  void Occupy(CIpVideoShow& show, const char* name = "Bob", DWORD face = 1) {
    show.m_bOccupied = 1;
    show.SetUser(5678, 1, name, 0, 4, face, 1, 0, 1);
  }

  RecordingHost host;
};

TEST_F(MemberVideoShowTest, LongNamesAreCutOnACharacterBoundary) {
  auto show = Make();
  struct Case {
    const char* name;
    const char* shown;
  };
  // "\xC4\xE3" and "\xBA\xC3" are double-byte characters.
  const Case cases[] = {
      {"abcdefghij", "abcdefghij"},
      {"abcdefghijk", "abcdefghij.."},
      {"abcdefghi\xC4\xE3", "abcdefghi.."},
      {"abcdefgh\xC4\xE3z", "abcdefgh\xC4\xE3.."},
      {"\xC4\xE3\xBA\xC3\xC4\xE3\xBA\xC3\xC4\xE3", "\xC4\xE3\xBA\xC3\xC4\xE3\xBA\xC3\xC4\xE3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show->SetUser(1, 1, c.name, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(show->m_strName, c.shown);
  }
}

TEST_F(MemberVideoShowTest, TheFaceChoosesTheMemberPicture) {
  auto show = Make();
  const std::string folder = plat::ProgramFolder() + "\\avchat\\pic\\";
  struct Case {
    DWORD face;
    const char* file;
    DWORD kept;
  };
  const Case cases[] = {{83, "84.bmp", 83}, {84, "1.bmp", 0}, {0, "1.bmp", 0}, {500, "1.bmp", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    show->SetUser(7, 1, "x", 0, 0, c.face, 0, 0, 1);
    EXPECT_EQ(show->GetPictureFile(), folder + c.file);
    EXPECT_EQ(show->m_nFace, c.kept);
    EXPECT_EQ(show->m_bPictureLoaded, 1u);
  }
  // Nobody present: no picture, no audio activity.
  show->SetAudioIndicator(1);
  show->SetUser(0, 0, "", 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(show->m_bPictureLoaded, 0u);
  EXPECT_EQ(show->m_nAudioActivity, 0u);
}

TEST_F(MemberVideoShowTest, FramesAndLevelsOfAnEmptySlotDrawNothing) {
  testing_support::PatternSender sender;
  ASSERT_TRUE(sender.Ok());
  testing_support::PlainEndpoint endpoint(1);
  auto show = Make();
  const QImage before = plat::ui::RenderToImage(show.get());
  endpoint.SetRemoteVideoRcvWnd(show->GetSafeHwnd());
  EXPECT_GE(endpoint.DecodeOnThread({sender.Frame(0), sender.Frame(1)}, 5678), 1);
  // Not occupied: taken (1), but nothing is drawn.
  EXPECT_EQ(show->SendMessage(WM_AVIO_VIDEO, 5678, reinterpret_cast<LPARAM>(&endpoint)), 1);
  show->SendMessage(WM_AVIO_AUDIO, 30000, reinterpret_cast<LPARAM>(&endpoint));
  EXPECT_EQ(plat::ui::RenderToImage(show.get()), before);
}

TEST_F(MemberVideoShowTest, DecodedFramesShowInTheVideoRectangle) {
  testing_support::PatternSender sender;
  ASSERT_TRUE(sender.Ok());
  testing_support::PlainEndpoint endpoint(1);
  auto show = Make();
  Occupy(*show);
  show->ShowWindow(SW_HIDE);
  endpoint.SetRemoteVideoRcvWnd(show->GetSafeHwnd());
  // A UI thread too busy to take a frame within the sender's wait misses it
  // (the decoder drops it for the window); at least one gets through.
  EXPECT_GE(endpoint.DecodeOnThread({sender.Frame(0), sender.Frame(1), sender.Frame(2)}, 5678), 1);
  EXPECT_TRUE(show->IsWindowVisible());
  const QImage shot = plat::ui::RenderToImage(show.get());
  plat::ui::RenderToPng(show.get(), sallivo_test::ArtefactPath("member-video-frame.png").c_str());
  const QColor bars[] = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
                         QColor(255, 0, 255), QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0)};
  const CRect video = CIpVideoShow::VideoRect();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Close(shot.pixel(video.left + (2 * i + 1) * video.Width() / 16, video.top + 100), bars[i]));
  }
  // An endpoint that decoded nothing gives no frame.
  testing_support::PlainEndpoint silent(2);
  EXPECT_EQ(show->SendMessage(WM_AVIO_VIDEO, 1, reinterpret_cast<LPARAM>(&silent)), 0);
}

TEST_F(MemberVideoShowTest, HalfTheLoudestPeakFillsHalfTheBarInYellow) {
  auto show = Make();
  Occupy(*show);
  show->SendMessage(WM_AVIO_AUDIO, 16384, 0);
  const QImage shot = plat::ui::RenderToImage(show.get());
  const CRect bar = CIpVideoShow::LevelBarRect();
  const int inner = bar.Width() - 2;
  const int y = bar.CenterPoint().y;
  const QColor yellow(255, 255, 0), grey(192, 192, 192);
  EXPECT_TRUE(Close(shot.pixel(bar.left + 1, y), yellow, 0));
  EXPECT_TRUE(Close(shot.pixel(bar.left + inner / 2, y), yellow, 0));
  EXPECT_TRUE(Close(shot.pixel(bar.left + 1 + inner / 2, y), grey, 0));
  EXPECT_TRUE(Close(shot.pixel(bar.right - 2, y), grey, 0));
  // The level meter switched off takes no more levels.
  show->m_bLevelMeter = 0;
  show->SendMessage(WM_AVIO_AUDIO, 32767, 0);
  EXPECT_TRUE(Close(plat::ui::RenderToImage(show.get()).pixel(bar.right - 2, y), grey, 0));
}

// Records what reaches a forward window.
class ForwardWnd : public CWnd {
 public:
  ForwardWnd() {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM) -> LRESULT {
      ++frames;
      return 7;
    });
    OnMessage(WM_AVIO_AUDIO, [this](WPARAM, LPARAM) -> LRESULT {
      ++levels;
      return 0;
    });
  }
  int frames = 0;
  int levels = 0;
};

TEST_F(MemberVideoShowTest, PicturesGoToTheForwardWindowsWhenAskedTo) {
  ForwardWnd first, second;
  ASSERT_TRUE(first.CreateEx(0, nullptr, "first", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(second.CreateEx(0, nullptr, "second", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  auto show = Make();
  Occupy(*show);
  show->m_hForward[0] = first.GetSafeHwnd();
  show->m_hForward[1] = second.GetSafeHwnd();
  // Display mode 1 in a big room: the first forward window takes both.
  IMPTPChat::SetVideoDisplayMode(1);
  EXPECT_EQ(show->SendMessage(WM_AVIO_VIDEO, 1, 99), 7);
  show->SendMessage(WM_AVIO_AUDIO, 100, 0);
  ASSERT_TRUE(WaitFor([&] { return first.levels == 1; }));
  EXPECT_EQ(first.frames, 1);
  // In a video room the mode does not count; the forward switch sends frames
  // to the second.
  room.roomType = IMPTPChat::ROOM_TYPE_TENVIDEO;
  show->m_bForward = 1;
  EXPECT_EQ(show->SendMessage(WM_AVIO_VIDEO, 1, 99), 7);
  EXPECT_EQ(second.frames, 1);
  EXPECT_EQ(first.frames, 1);
  first.DestroyWindow();
  second.DestroyWindow();
}

TEST_F(MemberVideoShowTest, ToolTipsNameTheIconsOfAShownMember) {
  auto show = Make();
  const CRect strip = CIpVideoShow::IconStrip();
  const int y = strip.CenterPoint().y;
  // An empty slot has no tips, not even over the level icon.
  show->SetUser(0, 0, "", 0, 0, 0, 0, 0, 1);
  ASSERT_EQ("", plat::ui::UserMove(show.get(), strip.left + 8, y));
  EXPECT_FALSE(show->GetToolTip().IsActive());

  show->SetUser(5678, 1, "Bob", 0, 0, 0, 0, 0, 1);
  struct Case {
    int type;
    int x;
    const char* tip;
  };
  const int L = strip.left, R = strip.right;
  const Case cases[] = {{2, L + 8, "等级"},       {2, R + 20, "照相"}, {1, R + 20, "麦克"},
                        {2, R + 40, "音视频调节"}, {1, R + 40, "照相"}, {1, R + 130, "功能"},
                        {2, R + 80, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    room.roomType = c.type;
    // The mouse comes to the icon from elsewhere: the window system passes
    // on no move that ends where the mouse already is.
    ASSERT_EQ("", plat::ui::UserMove(show.get(), 1, 1));
    ASSERT_EQ("", plat::ui::UserMove(show.get(), c.x, y));
    if (c.tip) {
      EXPECT_TRUE(show->GetToolTip().IsActive());
      EXPECT_EQ(show->GetToolTip().GetToolText(show.get()), CString(c.tip));
    } else {
      EXPECT_FALSE(show->GetToolTip().IsActive());
    }
  }
}

TEST_F(MemberVideoShowTest, IconClicksReachTheRoomByRoomType) {
  auto show = Make();
  const CRect strip = CIpVideoShow::IconStrip();
  const int y = strip.CenterPoint().y, R = strip.right;
  // Nothing before a member's picture was loaded.
  ASSERT_EQ("", plat::ui::UserClick(show.get(), R + 20, y));
  EXPECT_TRUE(room.received.empty());

  show->SetUser(5678, 1, "Bob", 0, 0, 0, 0, 0, 1);
  struct Case {
    int type;
    int videoChat;
    int x;
    UINT message;  // 0: nothing
  };
  using namespace IMPTPChat;
  const Case cases[] = {{2, 0, R + 15, WM_ROOM_SLOTPHOTO},    {2, 0, R + 30, WM_ROOM_SLOTPHOTO},
                        {2, 0, R + 31, WM_ROOM_SLOTCONTROLS}, {2, 0, R + 46, WM_ROOM_SLOTCONTROLS},
                        {2, 0, R + 47, 0},                    {2, 0, R + 14, 0},
                        {1, 2, R + 29, WM_ROOM_SLOTPHOTO},    {1, 0, R + 29, 0},
                        {1, 2, R + 20, 0},                    {1, 0, R + 125, WM_ROOM_MEMBERMENU},
                        {2, 0, R + 140, WM_ROOM_MEMBERMENU}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x - R);
    room.roomType = c.type;
    room.videoChatState = c.videoChat;
    room.received.clear();
    ASSERT_EQ("", plat::ui::UserClick(show.get(), c.x, y));
    if (c.message == 0) {
      EXPECT_TRUE(room.received.empty());
    } else {
      ASSERT_EQ(room.received.size(), 1u);
      EXPECT_EQ(room.received[0].message, c.message);
      EXPECT_EQ(room.received[0].wParam, 0u);
      EXPECT_EQ(room.received[0].lParam, 5678);
    }
  }
  // Outside the strip's height nothing counts.
  room.received.clear();
  ASSERT_EQ("", plat::ui::UserClick(show.get(), R + 130, strip.top - 1));
  EXPECT_TRUE(room.received.empty());
}

TEST_F(MemberVideoShowTest, TheMicrophoneButtonAsksOnceAndDisablesItself) {
  auto show = Make();
  CNormalBitmapButtonEx* button = show->GetMicButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetDlgCtrlID(), IMPTPChat::IDC_SLOT_MICBUTTON);
  CString text;
  button->GetWindowText(text);
  EXPECT_EQ(text, CString("上麦"));
  EXPECT_FALSE(button->IsWindowVisible());
  // Out of a person's reach; the program presses it.
  EXPECT_EQ(plat::ui::UserClickItem(show.get(), IMPTPChat::IDC_SLOT_MICBUTTON), "hidden");
  EXPECT_TRUE(room.received.empty());
  button->Click();
  ASSERT_TRUE(WaitFor([&] { return room.received.size() == 1; }));
  EXPECT_EQ(room.received[0].message, IMPTPChat::WM_ROOM_CONFBUTTON);
  EXPECT_EQ(room.received[0].wParam, 0u);
  button->GetWindowText(text);
  EXPECT_EQ(text, CString("下麦"));
  EXPECT_FALSE(button->IsWindowEnabled());
  // The other text gives the microphone up. The button stays hidden in the
  // slot, out of a person's reach: its command is sent as it is.
  show->SendMessage(WM_COMMAND, IMPTPChat::IDC_SLOT_MICBUTTON, 0);
  ASSERT_TRUE(WaitFor([&] { return room.received.size() == 2; }));
  EXPECT_EQ(room.received[1].wParam, 1u);
  button->GetWindowText(text);
  EXPECT_EQ(text, CString("上麦"));
}

TEST_F(MemberVideoShowTest, AnOccupiedSlotShowsFaceNameAndIcons) {
  auto show = Make();
  show->SetUser(0, 0, "", 0, 0, 0, 0, 0, 1);
  const QImage empty = sallivo_test::RenderKept(show.get(), "member-video-empty");
  Occupy(*show, "Bob", 3);
  show->SetAudioIndicator(1);
  show->SendMessage(WM_AVIO_AUDIO, 20000, 0);
  const QImage shot = sallivo_test::RenderKept(show.get(), "member-video-occupied");
  ASSERT_EQ(shot.size(), QSize(176, 194));
  // Background outside the skin's rectangles stays as it was.
  EXPECT_EQ(shot.pixel(1, 192), empty.pixel(1, 192));
  const CRect video = CIpVideoShow::VideoRect();
  EXPECT_TRUE(Close(shot.pixel(video.CenterPoint().x, video.CenterPoint().y), FaceColour(3), 8));
  EXPECT_GT(sallivo_test::CountNear(shot, CIpVideoShow::NameRect(), QColor(0, 0, 0), 60), 5);
  const CRect strip = CIpVideoShow::IconStrip();
  EXPECT_NE(shot.copy(strip.left, strip.top, 16, 16), empty.copy(strip.left, strip.top, 16, 16));
  const CRect function(strip.right + 125, strip.top - 3, strip.right + 141, strip.top + 13);
  EXPECT_NE(shot.copy(function.left, function.top, 16, 16), empty.copy(function.left, function.top, 16, 16));
}

// Every icon of a ten-person room's occupied slot is drawn from the skin's
// pictures, which keep their own contexts: the window paints them, its name
// and its face with one painter per surface, and the toolkit warns of none.
TEST_F(MemberVideoShowTest, ATenPersonRoomSlotPaintsItsIconsWithoutASecondPainter) {
  room.roomType = IMPTPChat::ROOM_TYPE_TENVIDEO;
  testing_support::FailOnPainterWarnings onePainter;
  auto show = Make();
  Occupy(*show, "Bob", 3);
  show->SetAudioIndicator(1);
  const QImage shot = sallivo_test::RenderKept(show.get(), "member-video-ten-room");
  ASSERT_EQ(shot.size(), QSize(176, 194));
  onePainter.Check();

  // Each icon's frame shows pixel for pixel, but for its see-through grey.
  CAFCVideoShowResource& skin = CIMImageLink::m_VideoShowResource;
  const CRect strip = CIpVideoShow::IconStrip();
  struct Icon {
    const char* what;
    CIMImage* image;
    int frame, frames, x, y;
  };
  // A member with flag 4 (level frame 1), his microphone on (1), his picture
  // loaded (1), and heard: the function icon lights (2).
  const Icon icons[] = {{"level", &skin.m_Button[0], 1, 5, strip.left, strip.top},
                        {"microphone", &skin.m_Button[1], 1, 2, strip.right + 14, strip.top},
                        {"photo", &skin.m_Button[2], 1, 2, strip.right + 31, strip.top},
                        {"function", &skin.m_Button[3], 2, 3, strip.right + 125, strip.top - 3}};
  for (const Icon& icon : icons) {
    SCOPED_TRACE(icon.what);
    const int w = icon.image->GetWidth() / icon.frames, h = icon.image->GetHeight();
    ASSERT_GT(w, 0);
    int shown = 0, mismatched = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const COLORREF c = icon.image->GetPixel(icon.frame * w + x, y);
        if (c == RGB(128, 128, 128)) continue;
        ++shown;
        const QColor want(GetRValue(c), GetGValue(c), GetBValue(c));
        if (QColor(shot.pixel(icon.x + x, icon.y + y)) != want) ++mismatched;
      }
    }
    EXPECT_GT(shown, 10);
    EXPECT_EQ(mismatched, 0);
  }
  // The name in black on the name band, the face in the video rectangle.
  EXPECT_GT(sallivo_test::CountNear(shot, CIpVideoShow::NameRect(), QColor(0, 0, 0), 60), 5);
  const CRect video = CIpVideoShow::VideoRect();
  EXPECT_TRUE(Close(shot.pixel(video.CenterPoint().x, video.CenterPoint().y), FaceColour(3), 8));

  // Painted again, as each frame and level has it, it stays quiet.
  show->SendMessage(WM_AVIO_AUDIO, 20000, 0);
  EXPECT_EQ(sallivo_test::RenderKept(show.get(), "member-video-ten-room").size(), QSize(176, 194));
}

}  // namespace
