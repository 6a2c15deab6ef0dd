/*
 * Drives the tip window on a simulated 1024x768 screen with real skin pictures and checks its
 * layout, its sliding, its link handling and its drawing. The tests send the timer messages
 * themselves, so a slide advances one step per call and nothing has to wait for a clock. A tip
 * starts below the screen edge, rises while its slide-in timer has an interval, then leaves
 * through the slide-out timer until its window is gone. The tests that draw or click it depend on
 * the pictures loaded during set-up.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "client/chatui/ImTipWnd.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

class ImTipWndTest : public ::testing::Test {
 protected:
  // The program folder comes first because the skin path is built from it. A failed ASSERT here
  // makes gtest skip the test body, so no test runs against missing pictures, while TearDown still
  // runs.
  void SetUp() override {
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    const RECT screen{0, 0, kScreenW, kScreenH};
    // The work area ends at 728, 40 pixels above the screen bottom, so a position shows which of
    // the two edges it was measured from.
    const RECT work{0, 0, kScreenW, kScreenH - 40};
    plat::ui::SetScreenForTests(&screen, &work);
  }
  void TearDown() override {
    plat::ui::SetScreenForTests(nullptr, nullptr);
    CIMImageLink::DestoryPlaceResource();
    CIMImageLink::DestoryCommResource();
  }
  // Maps the control's screen rectangle into the tip's client area, so the result does not change
  // while the tip slides. The id must name an existing control, as the pointer is used unchecked.
  static CRect ChildRect(CWnd* tip, UINT id) {
    CRect r;
    tip->GetDlgItem(id)->GetWindowRect(&r);
    tip->ScreenToClient(&r);
    return r;
  }
  // The tip's own timers, run by hand.
  static void Tick(CWnd* w, UINT_PTR id) { w->SendMessage(WM_TIMER, id, 0); }
  // Slid in fully, where a person sees it.
  static void SlideIn(CImTipWnd* tip) {
    // An interval of 0 means the timer is off, which ends the loop. The limit of 100 ticks keeps a
    // tip that never stops from hanging the test.
    for (int ticks = 0; tip->TimerInterval(CImTipWnd::TIMER_SLIDE_IN) && ticks < 100; ++ticks)
      Tick(tip, CImTipWnd::TIMER_SLIDE_IN);
  }
};

TEST_F(ImTipWndTest, LaysOutAndSlidesInUntilAboveTheScreenEdge) {
  auto* tip = new CImTipWnd(nullptr, 10, 1, "您有一条新的系统消息", "", "", false);
  ASSERT_TRUE(tip->IsWindow());
  // The handle is kept apart from the object because the last loop must still ask about the window
  // after it has been destroyed.
  const HWND h = tip->m_hWnd;
  CRect rect;
  tip->GetWindowRect(&rect);
  const CIMImage& back = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_TIP_MAIN_WINDOW];
  // The right edge is 50 pixels in from the screen's, at 974, and the top is at 768, so the whole
  // tip starts just below the visible screen.
  EXPECT_EQ(rect, CRect(kScreenW - back.GetWidth() - 50, kScreenH, kScreenW - 50, kScreenH + back.GetHeight()));
  EXPECT_EQ(ChildRect(tip, CImTipWnd::IDC_TIP_TEXT), CRect(10, 40, 180, 108));
  EXPECT_FALSE(tip->GetDlgItem(CImTipWnd::IDC_TIP_LINKTEXT)->IsWindowVisible());
  EXPECT_FALSE(tip->GetDlgItem(CImTipWnd::IDC_TIP_LINK)->IsWindowVisible());
  EXPECT_EQ(tip->TimerInterval(CImTipWnd::TIMER_SLIDE_IN), 60u);
  EXPECT_EQ(tip->TimerInterval(CImTipWnd::TIMER_LIFE), 10000u);

  int ticks = 0;
  while (tip->TimerInterval(CImTipWnd::TIMER_SLIDE_IN) && ticks < 100) {
    CRect before;
    tip->GetWindowRect(&before);
    Tick(tip, CImTipWnd::TIMER_SLIDE_IN);
    tip->GetWindowRect(&rect);
    EXPECT_EQ(rect.top, before.top - 20);
    ++ticks;
  }
  EXPECT_LT(ticks, 100);
  // The two limits allow a resting bottom edge from 698 to 718. That span covers a whole 20 pixel
  // step, so the check holds whatever the height of the background picture.
  EXPECT_LT(rect.bottom, kScreenH - 30 - 20 + 1);
  EXPECT_GE(rect.bottom, kScreenH - 30 - 40);

  // Life time over: slide out 40 pixels a tick until gone.
  Tick(tip, CImTipWnd::TIMER_LIFE);
  EXPECT_EQ(tip->TimerInterval(CImTipWnd::TIMER_LIFE), 0u);
  EXPECT_EQ(tip->TimerInterval(CImTipWnd::TIMER_SLIDE_OUT), 50u);
  ticks = 0;
  // The tip may be touched only while its handle is alive, so the handle is tested before each
  // tick and again after it.
  while (::IsWindow(h) && ticks < 100) {
    CRect before;
    tip->GetWindowRect(&before);
    Tick(tip, CImTipWnd::TIMER_SLIDE_OUT);
    if (::IsWindow(h)) {
      tip->GetWindowRect(&rect);
      EXPECT_EQ(rect.top, before.top + 40);
    }
    ++ticks;
  }
  EXPECT_FALSE(::IsWindow(h));
}

TEST_F(ImTipWndTest, LinkCaptionLayout) {
  // With 20 as the second argument the text gets the shorter strip from 45 to 70, and the link
  // caption starts at 70, exactly where the text ends.
  auto* tip = new CImTipWnd(nullptr, 20, 1, "text", "http://127.0.0.1/x", "点击查看", true);
  EXPECT_EQ(ChildRect(tip, CImTipWnd::IDC_TIP_TEXT), CRect(10, 45, 180, 70));
  EXPECT_EQ(ChildRect(tip, CImTipWnd::IDC_TIP_LINKTEXT), CRect(10, 70, 180, 110));
  EXPECT_TRUE(tip->GetDlgItem(CImTipWnd::IDC_TIP_LINKTEXT)->IsWindowVisible());
  EXPECT_TRUE(tip->GetDlgItem(CImTipWnd::IDC_TIP_LINK)->IsWindowVisible());
  tip->DestroyWindow();
}

TEST_F(ImTipWndTest, ClickingTheTextOpensOnlyWebAddressesThenSlidesOut) {
  // The upper-case scheme must be accepted too, and the address must reach the shell unchanged.
  // Local paths and file addresses must produce no request.
  struct Case {
    const char* target;
    bool opened;
  } cases[] = {{"", false}, {"http://127.0.0.1/x", true}, {"HTTPS://127.0.0.1/y", true},
               {"/usr/bin/xterm", false}, {"file:///etc/passwd", false}};
  for (const Case& c : cases) {
    plat::ui::RecordingShell shell;
    auto* tip = new CImTipWnd(nullptr, 10, 1, "text", c.target, "", false);
    // A new tip lies below the screen edge, so it has to be slid in before a user's click can land
    // on it.
    SlideIn(tip);
    // On the text, which leaves the mouse to the tip under it.
    ASSERT_EQ("", plat::ui::UserClickItem(tip, CImTipWnd::IDC_TIP_TEXT)) << c.target;
    const auto requests = shell.Requests();
    // This has to be an ASSERT, since the lines below read the first request.
    ASSERT_EQ(requests.size(), c.opened ? 1u : 0u) << c.target;
    if (c.opened) {
      EXPECT_EQ(std::string(requests[0].file), c.target);
      EXPECT_EQ(requests[0].show, SW_SHOWMAXIMIZED);
    }
    // The slide-out starts even when the address was refused.
    EXPECT_EQ(tip->TimerInterval(CImTipWnd::TIMER_SLIDE_OUT), 50u) << c.target;
    tip->DestroyWindow();
  }
}

TEST_F(ImTipWndTest, RendersTheSkinAndText) {
  auto* tip = new CImTipWnd(nullptr, 10, 1, "您的好友张三上线了", "", "", true);
  const QImage image = plat::ui::RenderToImage(tip);
  const CIMImage& back = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_TIP_MAIN_WINDOW];
  ASSERT_EQ(image.size(), QSize(back.GetWidth(), back.GetHeight()));
  int textPixels = 0;
  // Scans the rectangle the layout test expects for the text, clipped to the picture, and counts
  // dark pixels as letters.
  for (int x = 10; x < 180 && x < image.width(); ++x) {
    for (int y = 40; y < 108 && y < image.height(); ++y) {
      const QColor p = image.pixelColor(x, y);
      if (p.red() < 60 && p.green() < 110 && p.blue() < 80) ++textPixels;
    }
  }
  EXPECT_GT(textPixels, 10);
  image.save(QString::fromStdString(testing_support::ArtefactPath("chatui", "im-tip-wnd.png")));
  tip->DestroyWindow();
}

// The two picture buttons say what they do: the close button's cross and the
// show button's arrow out of a window differ where their marks stand.
TEST_F(ImTipWndTest, TheCloseAndShowButtonsCarryDifferentMarks) {
  auto* tip = new CImTipWnd(nullptr, 20, 1, "text", "http://127.0.0.1/x", "点击查看", true);
  const QImage close = plat::ui::RenderToImage(tip->GetDlgItem(CImTipWnd::IDC_TIP_CLOSE));
  const QImage show = plat::ui::RenderToImage(tip->GetDlgItem(CImTipWnd::IDC_TIP_LINK));
  tip->DestroyWindow();
  constexpr int kSide = 10;
  // Keeps the centred 10x10 cut inside both pictures.
  ASSERT_GE(std::min(close.width(), close.height()), kSide);
  ASSERT_GE(std::min(show.width(), show.height()), kSide);
  show.save(QString::fromStdString(testing_support::ArtefactPath("chatui", "im-tip-show-button.png")));
  const QImage a = close.copy((close.width() - kSide) / 2, (close.height() - kSide) / 2, kSide, kSide);
  const QImage b = show.copy((show.width() - kSide) / 2, (show.height() - kSide) / 2, kSide, kSide);
  // Ink against face: the three channels differ by over 150 together.
  int n = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // The comparison binds looser than the sums, so each pixel adds 0 or 1. Differences of 60,
      // 60 and 40 make 160 and count, while three of 50 make exactly 150 and do not.
      n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 150;
    }
  // A tenth of the 100 compared pixels, so at least 10 must differ.
  EXPECT_GE(n, kSide * kSide / 10) << n;
}

}  // namespace
