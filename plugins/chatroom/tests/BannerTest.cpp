// The multi-colour static's runs, the scrolling banner's steps and ticks, and
// how both look.
#include "plugins/chatroom/BannerStatic.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "platform/ui/Dialog.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_BANNER_HOST = 9863;
constexpr int IDC_BANNER = 229;
constexpr COLORREF kRoomBlue = RGB(84, 124, 181);
constexpr COLORREF kYellow = RGB(242, 242, 0);

// Both host dialogs below use this one template, so it must be registered before either is
// created. The static is laid out in dialog units with plain SS_LEFT; the hosts resize it to
// pixels later.
void RegisterHost() {
  DlgTemplate t;
  t.id = IDD_BANNER_HOST;
  t.caption = "room";
  t.cx = 240;
  t.cy = 60;
  t.style = WS_POPUP | WS_VISIBLE;
  t.items = {{IDC_BANNER, "Static", "", 10, 10, 200, 24, SS_LEFT, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// The parent window for the banner tests. It keeps the raw parameters of each left button press it
// receives, so a test can see both the key flags and the coordinates the banner passed on.
class BannerHost : public CDialog {
 public:
  BannerHost() : CDialog(IDD_BANNER_HOST) {
    OnMessage(WM_LBUTTONDOWN, [this](WPARAM w, LPARAM l) -> LRESULT {
      clicks.push_back({w, l});
      return 0;
    });
  }
  CBannerStatic banner;
  std::vector<std::pair<WPARAM, LPARAM>> clicks;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The member takes over the Static that the template made, so this must come before the move,
    // which needs an attached window.
    banner.SubclassDlgItem(IDC_BANNER, this);
    banner.MoveWindow(10, 10, 200, 24);  // in pixels, as the tests count them
    return TRUE;
  }
};

TEST(MultiColorStaticTest, InsertingReplacingAndReadingRuns) {
  CMultiColorStatic s;
  ASSERT_TRUE(s.AddText("one", RGB(255, 0, 0), -1));
  // Style bits and text colour share one value: CTS_BOLD is or-ed onto the colour, and the test
  // later reads the same combined value back.
  ASSERT_TRUE(s.AddSegment(ColorTextSegment("two", CTS_BOLD | RGB(0, 0, 255), static_cast<int>(RGB(1, 2, 3)))));
  struct Case {
    int index;
    const char* text;
    BOOL ok;
    int countAfter;
    const char* firstAfter;
  } cases[] = {
      {5, "five", FALSE, 2, "one"},   // beyond the runs
      {2, "three", TRUE, 3, "one"},   // appends
      {0, "zero", TRUE, 3, "zero"},   // replaces
      {-1, "minus", FALSE, 3, "zero"},
      {1, "", FALSE, 3, "zero"},      // an empty text
  };
  // The rows run in order on one object, so each starts from the state the row before left. With
  // two runs, index 2 equals the count and appends, giving 3; index 0 then replaces and the count
  // stays 3. A refused row must change neither the count nor the first run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.ok, s.InsertSegment(c.index, ColorTextSegment(c.text, RGB(0, 128, 0))));
    EXPECT_EQ(c.countAfter, s.GetSegmentCount());
    EXPECT_EQ(c.firstAfter, s.GetSegment(0).m_strText);
  }
  EXPECT_EQ("two", s.GetSegment(1).m_strText);
  EXPECT_EQ(CTS_BOLD | RGB(0, 0, 255), s.GetSegment(1).m_dwColorStyle);
  EXPECT_EQ(RGB(1, 2, 3), s.GetSegment(1).m_crBackground);
  EXPECT_EQ("three", s.GetSegment(2).m_strText);

  // Reading outside the runs, past the end or below zero, gives an empty run with the button-face
  // colour rather than failing.
  const ColorTextSegment none = s.GetSegment(7);
  EXPECT_EQ("", none.m_strText);
  EXPECT_EQ(0u, none.m_dwColorStyle);
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), none.m_crBackground);
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), s.GetSegment(-1).m_crBackground);

  // Three runs are left, so index 3 is one past the last. Removing index 1 closes the gap: "three"
  // moves from 2 to 1.
  EXPECT_FALSE(s.RemoveSegment(3));
  EXPECT_TRUE(s.RemoveSegment(1));
  EXPECT_EQ("three", s.GetSegment(1).m_strText);
  EXPECT_TRUE(s.ClearSegments());
  EXPECT_EQ(0, s.GetSegmentCount());
  EXPECT_FALSE(s.RemoveSegment(0));
}

// A new step sets the delay to 10000 divided by its size, whatever its sign: 500 gives 20 ms, -250
// gives 40, 1 gives 10000. The starting pair of 500 and 100 does not follow that rule, which is
// how the first two rows show that an out-of-range step leaves the delay alone.
TEST(BannerTest, ScrollStepsAndDelays) {
  CBannerStatic b;
  EXPECT_EQ(100u, b.GetDelay());
  EXPECT_EQ(500, b.GetScrollStep());
  struct Case {
    int step;
    int stepAfter;
    UINT delayAfter;
    bool running;
  } cases[] = {
      {1001, 500, 100, true},  // ignored: the constructor's timer is still armed
      {-1001, 500, 100, true},
      {500, 500, 20, true},
      {-250, -250, 40, true},
      {1000, 1000, 10, true},
      {1, 1, 10000, true},
      {0, 1, 10000, false},  // stops; the step stays
  };
  // One banner goes through all rows, so the last one, step 0, finds step 1 and delay 10000 from
  // the row before and must keep both while the timer goes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    b.SetScrollStep(c.step);
    EXPECT_EQ(c.stepAfter, b.GetScrollStep());
    EXPECT_EQ(c.delayAfter, b.GetDelay());
    EXPECT_EQ(c.running, b.GetTimerId() != 0);
  }
}

// Gives each test a fresh host on screen with the banner attached and no timer running; a test
// starts one with SetScrollStep.
class BannerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHost();
    ASSERT_TRUE(host_.Create(IDD_BANNER_HOST));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.GetWidget()));
  }
  void TearDown() override { host_.DestroyWindow(); }
  // The banner's own timer, ticked by the test rather than by the clock.
  void Tick() { host_.banner.SendMessage(WM_TIMER, host_.banner.GetTimerId(), 0); }
  BannerHost host_;
};

TEST_F(BannerWindowTest, AttachingStopsTheConstructorsTimer) {
  EXPECT_EQ(0u, host_.banner.GetTimerId());
  // The template asked for SS_LEFT only, so this flag must have been added while attaching.
  EXPECT_TRUE(host_.banner.GetStyle() & SS_NOTIFY);
  EXPECT_STREQ("CBannerStatic", host_.banner.GetRuntimeClass()->m_lpszClassName);
}

TEST_F(BannerWindowTest, TwoPassesThenTheNextRun) {
  CBannerStatic& b = host_.banner;
  b.SetPassLimit(2);
  ASSERT_TRUE(b.AddText("first", RGB(0, 0, 0), -1));
  ASSERT_TRUE(b.AddText("second", RGB(0, 0, 0), -1));
  b.SetScrollStep(1);  // ticks 10 s apart: the test ticks itself
  ASSERT_NE(0u, b.GetTimerId());
  // The first tick brings the run in from the right edge, then one pixel each.
  Tick();
  EXPECT_EQ(200, b.GetPosition());
  Tick();
  EXPECT_EQ(199, b.GetPosition());
  Tick();
  EXPECT_EQ(198, b.GetPosition());
  // Counts moves since the run stood at 200. Three ticks have been sent, but the first only placed
  // it there.
  int ticks = 2;
  // The bound of 2000 ends the loop if a pass is never counted.
  while (b.GetPasses() == 0 && ticks < 2000) {
    Tick();
    ++ticks;
  }
  ASSERT_EQ(1, b.GetPasses());
  EXPECT_EQ(200, b.GetPosition());
  const int crossing = ticks;  // from the right edge until the run has left
  b.UpdateWindow();
  const int width = b.GetDrawnWidth();
  EXPECT_GT(width, 0);
  // The run leaves position 200, needs 200 + width ticks to reach -width, and one more to count
  // the pass and return to 200. A run 50 pixels wide takes 251.
  EXPECT_EQ(width + 201, crossing);
  ticks = 0;
  // The second pass already starts at 200, so it takes exactly as many ticks as the first counted
  // from there. Its end meets the pass limit of 2: the first run is dropped, the pass count
  // returns to 0 and "second" waits at the right edge.
  while (b.GetSegmentCount() == 2 && ticks < 2000) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(crossing, ticks);
  ASSERT_EQ(1, b.GetSegmentCount());
  EXPECT_EQ("second", b.GetSegment(0).m_strText);
  EXPECT_EQ(200, b.GetPosition());
  EXPECT_EQ(0, b.GetPasses());
  Tick();
  EXPECT_EQ(199, b.GetPosition());
}

TEST_F(BannerWindowTest, StepZeroKeepsTheTextWhereItIs) {
  CBannerStatic& b = host_.banner;
  b.SetPassLimit(2);
  ASSERT_TRUE(b.AddText("still", RGB(0, 0, 0), -1));
  // A negative step moves the text the other way, so the position grows. A size of 1 also keeps
  // the real timer 10 s away from the ticks sent here.
  b.SetScrollStep(-1);
  // Kept because GetTimerId gives 0 once the timer is stopped.
  const UINT id = b.GetTimerId();
  Tick();
  Tick();
  EXPECT_EQ(2, b.GetPosition());
  b.SetScrollStep(0);
  EXPECT_EQ(0u, b.GetTimerId());
  // A tick still queued from the stopped timer must not move the text. Nor may one with id 0,
  // although that equals what GetTimerId now returns.
  b.SendMessage(WM_TIMER, id, 0);
  b.SendMessage(WM_TIMER, 0, 0);
  EXPECT_EQ(2, b.GetPosition());
  EXPECT_EQ(0u, b.GetTimerId());
}

TEST_F(BannerWindowTest, RealTicksMoveTheRunUntilTheBannerGoes) {
  CBannerStatic& banner = host_.banner;
  banner.SetPassLimit(100);
  ASSERT_TRUE(banner.AddText("moving", RGB(0, 0, 0), -1));
  banner.SetScrollStep(1000);  // every 10 ms
  // The run comes in at 200, so 195 or less means at least five real ticks have moved it. The
  // timer is still armed when TearDown destroys the window.
  EXPECT_TRUE(testing_support::WaitFor([&] { return banner.GetPosition() > 0 && banner.GetPosition() <= 195; }, 10000));
  EXPECT_NE(0u, banner.GetTimerId());
}

TEST_F(BannerWindowTest, ButtonsGoToTheParentInItsCoordinates) {
  ASSERT_EQ("", plat::ui::UserClick(&host_.banner, 5, 6));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !host_.clicks.empty(); }, 2000));
  CRect r;
  host_.banner.GetWindowRect(&r);
  host_.ScreenToClient(&r);
  // The banner sits at (10, 10) in the host, so a press at (5, 6) inside it should arrive as (15,
  // 16), packed with x in the low word. The origin is measured rather than assumed.
  EXPECT_EQ(MAKELPARAM(r.left + 5, r.top + 6), host_.clicks[0].second);
  EXPECT_TRUE(host_.clicks[0].first & MK_LBUTTON);
}

TEST_F(BannerWindowTest, AYellowItalicRunOnTheRoomBlue) {
  CBannerStatic& b = host_.banner;
  b.SetBackgroundColor(static_cast<int>(kRoomBlue));
  ASSERT_TRUE(b.AddText("Xolva欢迎您", static_cast<int>(kYellow | CTS_ITALIC), -1));
  // No tick comes for 10 s, so the run is still drawn from the left edge while the picture is
  // taken.
  b.SetScrollStep(1);
  b.UpdateWindow();
  const QImage shot = sallivo_test::RenderKept(&b, "banner");
  ASSERT_FALSE(shot.isNull());
  ASSERT_EQ(QSize(200, 24), shot.size());
  // Built anew from the channels, since COLORREF keeps red in its low byte and QRgb keeps blue
  // there.
  const QRgb blue = qRgb(84, 124, 181);
  // Setting the alpha bits makes the comparison depend on colour alone. Column 199 lies right of
  // the text, as the width check below confirms.
  EXPECT_EQ(blue, shot.pixel(199, 0) | 0xFF000000u);
  EXPECT_EQ(blue, shot.pixel(199, 23) | 0xFF000000u);
  const int width = b.GetDrawnWidth();
  ASSERT_GT(width, 0);
  ASSERT_LT(width, 199);
  int yellow = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < width; ++x) {
      const QColor c(shot.pixel(x, y));
      // The limits leave room for smoothed glyph edges yet exclude the room blue, whose red is
      // only 84.
      yellow += c.red() > 200 && c.green() > 200 && c.blue() < 60;
    }
  }
  EXPECT_GT(yellow, 10);
  // The run's button-face background gives way to the banner's own colour.
  const QRgb face = [] {
    const COLORREF c = ::GetSysColor(COLOR_BTNFACE);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }();
  int faces = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) faces += (shot.pixel(x, y) | 0xFF000000u) == face;
  EXPECT_EQ(0, faces);
}

class MultiColorHost : public CDialog {
 public:
  MultiColorHost() : CDialog(IDD_BANNER_HOST) {}
  CMultiColorStatic line;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    line.SubclassDlgItem(IDC_BANNER, this);
    line.MoveWindow(10, 10, 200, 24);
    return TRUE;
  }
};

TEST(MultiColorStaticWindowTest, RunsSideBySideInTheirColours) {
  RegisterHost();
  MultiColorHost host;
  ASSERT_TRUE(host.Create(IDD_BANNER_HOST));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.GetWidget()));
  host.line.SetBackgroundColor(static_cast<int>(RGB(255, 255, 255)));
  ASSERT_TRUE(host.line.AddText("ab", static_cast<int>(RGB(0, 0, 0)), -1));
  ASSERT_TRUE(host.line.AddText("cd", static_cast<int>(RGB(255, 255, 255) | CTS_BOLD), static_cast<int>(RGB(200, 0, 0))));
  const QImage shot = sallivo_test::RenderKept(&host.line, "multicolor");
  ASSERT_EQ(QSize(200, 24), shot.size());
  // The first run stands on the control's white, the second on its own red
  // right after it; the rest of the line is white.
  int firstRed = -1;
  // Finds where the second run begins. If no red is met, firstRed stays -1 and the check below
  // fails; a value above 2 shows that the first run took up width before it.
  for (int x = 0; x < shot.width() && firstRed < 0; ++x) {
    if ((shot.pixel(x, 1) | 0xFF000000u) == qRgb(200, 0, 0)) firstRed = x;
  }
  ASSERT_GT(firstRed, 2);
  EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(0, 1) | 0xFF000000u);
  EXPECT_EQ(qRgb(255, 255, 255), shot.pixel(199, 23) | 0xFF000000u);
  host.DestroyWindow();
}

}  // namespace
