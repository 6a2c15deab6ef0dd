/*
 * Checks the notification that grows out of the bottom right corner of the work area, from its
 * first timer tick to its end. The tests send the timer messages by hand: the growing timer raises
 * the window to full height, one more tick stops it and arms the life timer, and that timer or a
 * click closes the window. One current window is shared through a static accessor, so a new
 * notification pushes out the old one and the clean-up can find what a test left open.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "client/chatui/NotifyWnd.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

class NotifyWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const RECT screen{0, 0, 1024, 768};
    const RECT work{0, 0, 1024, 728};
    plat::ui::SetScreenForTests(&screen, &work);
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0, 120, 215));
    // A single flat colour, so one pixel is enough to recognise the icon in the rendered picture.
    icon_ = plat::ui::IconFromImage(image);
  }
  void TearDown() override {
    // Closes a window the test left open, before its icon is destroyed. Current is null if it has
    // already closed.
    if (CNotifyWnd* n = CNotifyWnd::Current()) n->DestroyWindow();
    ::DestroyIcon(icon_);
    plat::ui::SetScreenForTests(nullptr, nullptr);
  }
  // The window's own timers, run by hand.
  static void Tick(CNotifyWnd* n, UINT_PTR id, int times) {
    for (int i = 0; i < times; ++i) n->SendMessage(WM_TIMER, id, 0);
  }
  HICON icon_ = nullptr;
};

TEST_F(NotifyWndTest, GrowsOutOfTheCornerThenArmsItsLifeTime) {
  struct Case {
    int life;
    UINT armed;
  } cases[] = {{3, 3000}, {0, 0}};
  for (const Case& c : cases) {
    auto* n = new CNotifyWnd(icon_, "张三 上线了", c.life);
    ASSERT_TRUE(n->IsWindow());
    EXPECT_EQ(n->TimerInterval(CNotifyWnd::TIMER_GROW), 20u);
    // After 25 ticks the window has its full 50 pixels, but the growing timer still runs. Only the
    // 26th tick stops it and arms the life timer.
    Tick(n, CNotifyWnd::TIMER_GROW, 25);
    CRect rect;
    n->GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(1024 - 200, 728 - 50, 1024, 728)) << c.life;
    EXPECT_TRUE(n->IsWindowVisible());
    EXPECT_EQ(n->TimerInterval(CNotifyWnd::TIMER_LIFE), 0u);
    Tick(n, CNotifyWnd::TIMER_GROW, 1);
    EXPECT_EQ(n->TimerInterval(CNotifyWnd::TIMER_GROW), 0u);
    // The life is given in seconds and the timer runs in milliseconds, so 3 becomes 3000. A life
    // of 0 leaves the timer off.
    EXPECT_EQ(n->TimerInterval(CNotifyWnd::TIMER_LIFE), c.armed) << c.life;
    n->GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 50);
    if (c.life > 0) {
      const HWND h = n->m_hWnd;
      Tick(n, CNotifyWnd::TIMER_LIFE, 1);
      EXPECT_FALSE(::IsWindow(h));
      EXPECT_EQ(CNotifyWnd::Current(), nullptr);
    } else {
      // Stays until clicked.
      EXPECT_EQ(CNotifyWnd::Current(), n);
      ASSERT_EQ("", plat::ui::UserClick(n, 5, 5));
      EXPECT_TRUE(testing_support::WaitFor([] { return CNotifyWnd::Current() == nullptr; }, 3000));
    }
  }
}

TEST_F(NotifyWndTest, ASecondNotificationReplacesTheFirstAtOnce) {
  auto* first = new CNotifyWnd(icon_, "first", 3);
  const HWND h1 = first->m_hWnd;
  Tick(first, CNotifyWnd::TIMER_GROW, 10);
  auto* second = new CNotifyWnd(icon_, "second", 3);
  // Only the saved handle is used here, as the first object must not be touched after its
  // replacement.
  EXPECT_FALSE(::IsWindow(h1));
  EXPECT_EQ(CNotifyWnd::Current(), second);
  CRect rect;
  second->GetWindowRect(&rect);
  // The new window starts over at the work area's bottom edge with no height, and does not take
  // over the height the first had reached.
  EXPECT_EQ(rect.top, 728);
  EXPECT_EQ(rect.Height(), 0);
}

TEST_F(NotifyWndTest, RendersIconAndText) {
  auto* n = new CNotifyWnd(icon_, "张三 上线了", 3);
  Tick(n, CNotifyWnd::TIMER_GROW, 25);
  const QImage image = plat::ui::RenderToImage(n);
  ASSERT_EQ(image.size(), QSize(200, 50));
  EXPECT_EQ(image.pixelColor(10, 25), QColor(0, 120, 215));
  const QColor back = plat::ui::QColorOf(GetSysColor(COLOR_INFOBK));
  const QColor text = plat::ui::QColorOf(GetSysColor(COLOR_INFOTEXT));
  EXPECT_EQ(image.pixelColor(100, 0), text);  // the frame
  int textPixels = 0;
  // Starts right of the icon and stays inside the frame, so neither is counted as text.
  for (int x = 37; x < 199; ++x) {
    for (int y = 2; y < 48; ++y) {
      const QColor p = image.pixelColor(x, y);
      // Measures the distance in lightness from the system's background colour, so it works for
      // dark text on light and the reverse.
      if (std::abs(p.lightness() - back.lightness()) > 80) ++textPixels;
    }
  }
  EXPECT_GT(textPixels, 20);
  image.save(QString::fromStdString(testing_support::ArtefactPath("chatui", "notify-wnd.png")));
}

}  // namespace
