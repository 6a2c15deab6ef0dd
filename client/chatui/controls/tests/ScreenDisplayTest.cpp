// The screen photograph on a real display: run under a virtual X server
// (xvfb-run), a window of a known colour shown on it is found in the
// photograph at its place, and the photograph has the display's size.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "client/chatui/controls/ScreenGrab.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

class Filled : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(200, 30, 160));
  }
};

TEST(ScreenDisplayTest, AShownWindowIsInThePhotographAtItsPlace) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  const QSize display = QGuiApplication::primaryScreen()->geometry().size();
  Filled window;
  ASSERT_TRUE(window.CreateEx(WS_EX_TOPMOST, nullptr, "colour", WS_POPUP, CRect(120, 90, 320, 240), nullptr, 0));
  window.ShowWindow(SW_SHOW);

  CScreenGrab grab;
  const QColor colour(200, 30, 160);
  // The server shows the window a little after it was asked to.
  const bool seen = testing_support::WaitFor([&] {
    HBITMAP shot = grab.CaptureScreen();
    return shot && shot->image.pixelColor(220, 165) == colour;
  });
  ASSERT_TRUE(seen);
  const QImage& shot = grab.m_hScreen->image;
  EXPECT_EQ(display, shot.size());
  EXPECT_EQ(colour, shot.pixelColor(121, 91));
  EXPECT_EQ(colour, shot.pixelColor(318, 238));
  EXPECT_NE(colour, shot.pixelColor(118, 88)) << "outside the window";
  EXPECT_NE(colour, shot.pixelColor(322, 242));
  window.DestroyWindow();
}

}  // namespace
