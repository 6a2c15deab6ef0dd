/*
 * Checks desktop grabs by reading single pixels out of them. A fixed picture stands in for the
 * desktop, plain coloured windows are put on it, and the grab must show the visible ones at their
 * screen positions. A display context created along the way must hold the view of that moment,
 * even after a topmost window has covered everything. The order of steps therefore matters: show a
 * window, let events run, then grab. A second test does without the picture and compares sizes
 * with the primary screen.
 */
#include "platform/ui/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "platform/ui/Dc.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Wnd.h"

namespace {

class Filled : public CWnd {
 public:
  explicit Filled(COLORREF c) : colour(c) {}
  COLORREF colour;

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, colour);
  }
};

// Distinct background and bar colours let one pixel tell whether the desktop, its lower strip or a
// window was grabbed.
QImage Desk() {
  QImage img(320, 200, QImage::Format_RGB32);
  img.fill(QColor(30, 60, 90));
  QPainter(&img).fillRect(0, 180, 320, 20, QColor(200, 200, 0));  // a task bar
  return img;
}

TEST(ScreenGrabTest, TheDesktopShowsTheWindowsOnItAndATopmostOneCoversAll) {
  plat::ui::ScopedDesktopSource source(Desk);
  EXPECT_EQ(QSize(320, 200), plat::ui::DesktopSize());
  Filled conversation(RGB(0, 160, 0));
  ASSERT_TRUE(conversation.CreateEx(0, nullptr, "c", WS_OVERLAPPED, CRect(50, 40, 110, 70), nullptr, 0));
  // Created but not shown. It would cover (0,0) to (20,20), so the pixel at (5,5) would turn
  // magenta if hidden windows were drawn.
  Filled hidden(RGB(255, 0, 255));
  ASSERT_TRUE(hidden.CreateEx(0, nullptr, "h", WS_OVERLAPPED, CRect(0, 0, 20, 20), nullptr, 0));
  conversation.ShowWindow(SW_SHOW);
  // Lets the pending show and paint events run before the grab.
  QCoreApplication::processEvents();

  QImage shot = plat::ui::GrabDesktop();
  ASSERT_EQ(QSize(320, 200), shot.size());
  EXPECT_EQ(QColor(30, 60, 90), shot.pixelColor(5, 5)) << "a hidden window is not on the screen";
  EXPECT_EQ(QColor(0, 160, 0), shot.pixelColor(60, 50));
  EXPECT_EQ(QColor(200, 200, 0), shot.pixelColor(10, 190));
  shot.save(QStringLiteral("kitrest-desktop.png"));

  // The display context holds the same photograph; copying it out works as
  // a screenshot does.
  CDC display;
  ASSERT_TRUE(display.CreateDC("DISPLAY", nullptr, nullptr, nullptr));
  EXPECT_EQ(320, display.GetDeviceCaps(HORZRES));
  EXPECT_EQ(200, display.GetDeviceCaps(VERTRES));
  EXPECT_EQ(96, ::GetDeviceCaps(display.m_hDC, LOGPIXELSY));
  CDC mem;
  mem.CreateCompatibleDC(&display);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&display, 100, 60);
  mem.SelectObject(&bmp);
  ASSERT_TRUE(mem.BitBlt(0, 0, 100, 60, &display, 40, 30, SRCCOPY));
  const QImage cut = static_cast<HBITMAP>(bmp.m_hObject)->image;
  // The copy starts at desktop (40,30), so (5,5) here is desktop (45,35), just outside the window,
  // and (20,20) is (60,50), inside it.
  EXPECT_EQ(QColor(30, 60, 90), cut.pixelColor(5, 5));
  EXPECT_EQ(QColor(0, 160, 0), cut.pixelColor(20, 20));
  EXPECT_FALSE(CDC().CreateDC("PRINTER", nullptr, nullptr, nullptr));

  Filled cover(RGB(200, 0, 0));
  ASSERT_TRUE(cover.CreateEx(WS_EX_TOPMOST, nullptr, "t", WS_POPUP, CRect(0, 0, 320, 200), nullptr, 0));
  cover.ShowWindow(SW_SHOW);
  QCoreApplication::processEvents();
  shot = plat::ui::GrabDesktop();
  EXPECT_EQ(QColor(200, 0, 0), shot.pixelColor(60, 50));
  EXPECT_EQ(QColor(200, 0, 0), shot.pixelColor(10, 190));
  // Taken before the covering window came, the display context keeps the old view.
  mem.BitBlt(0, 0, 100, 60, &display, 40, 30, SRCCOPY);
  // The grab above is already red at (60,50), so green here can only come from the picture the
  // context kept.
  EXPECT_EQ(QColor(0, 160, 0), static_cast<HBITMAP>(bmp.m_hObject)->image.pixelColor(20, 20));
  cover.DestroyWindow();
  conversation.DestroyWindow();
  hidden.DestroyWindow();
}

TEST(ScreenGrabTest, WithoutASourceThePrimaryScreenIsUsed) {
  const QSize size = plat::ui::DesktopSize();
  ASSERT_TRUE(size.isValid());
  const QImage shot = plat::ui::GrabDesktop();
  EXPECT_EQ(size, shot.size());
  CDC display;
  ASSERT_TRUE(display.CreateDC("DISPLAY", nullptr, nullptr, nullptr));
  EXPECT_EQ(size.width(), display.GetDeviceCaps(HORZRES));
}

}  // namespace
