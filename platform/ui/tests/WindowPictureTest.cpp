/*
 * Tests pictures that are handed to a window, often from another thread, and shown over what the
 * window paints itself, together with the outer size of a window and an image-backed drawing
 * context. A window that fills itself with blue makes its own painting easy to tell from a
 * picture. The tests follow a picture from hand-over through repaint and replacement to its
 * removal by clearing, resizing or destroying the window. Worker threads are joined before their
 * results are read.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/tests/DrawTestUtil.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

constexpr COLORREF kOwnColour = RGB(0, 0, 200);

// Paints itself blue, so its own painting and a picture over it can be told apart.
class CBlueWnd : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, kOwnColour);
  }
};

// Makes a picture of one colour, in a format without alpha.
QImage Solid(int w, int h, QRgb colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  return img;
}

SIZE SizeFromOtherThread(HWND h, bool* ok) {
  // Starts at -1, a size no window has, so a caller can see whether the call wrote anything.
  SIZE size{-1, -1};
  std::thread t([&] { *ok = plat::ui::GetWindowOuterSize(h, &size); });
  // The thread writes to this function's local and to ok by reference, so it must end before
  // either is read.
  t.join();
  return size;
}

TEST(WindowPictureTest, OuterSizeFollowsTheWindowOnEveryThread) {
  CBlueWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "size", WS_POPUP, CRect(10, 10, 130, 100), nullptr, 0));
  bool ok = false;
  SIZE s = SizeFromOtherThread(w, &ok);
  ASSERT_TRUE(ok);
  // The rectangle runs from 10 to 130 and from 10 to 100, which gives 120 by 90.
  EXPECT_EQ(120, s.cx);
  EXPECT_EQ(90, s.cy);

  w.MoveWindow(0, 0, 200, 50);
  SIZE here{};
  ASSERT_TRUE(plat::ui::GetWindowOuterSize(w, &here));
  EXPECT_EQ(200, here.cx);
  EXPECT_EQ(50, here.cy);
  // No events are handled between the move and this call, so the new size must be known to other
  // threads at once.
  s = SizeFromOtherThread(w, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(200, s.cx);

  // A child's outer size is its own rectangle.
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(5, 5, 46, 46), &w, 7));
  ASSERT_TRUE(plat::ui::GetWindowOuterSize(child, &here));
  EXPECT_EQ(41, here.cx);
  EXPECT_EQ(41, here.cy);

  // The handle is taken before the window is destroyed, so the calls below can ask about a window
  // that is gone.
  const HWND gone = w.GetSafeHwnd();
  w.DestroyWindow();
  SIZE untouched{3, 4};
  EXPECT_FALSE(plat::ui::GetWindowOuterSize(gone, &untouched));
  EXPECT_EQ(3, untouched.cx);
  // Holds only if the width is still -1 and ok is false. The call stands left of ||, so ok has
  // been written before it is read.
  EXPECT_FALSE(SizeFromOtherThread(gone, &ok).cx != -1 || ok);
  EXPECT_FALSE(plat::ui::GetWindowOuterSize(nullptr, &untouched));
}

TEST(WindowPictureTest, PictureFromAnotherThreadShowsOverTheWindowsOwnPainting) {
  CBlueWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "pic", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 80), nullptr, 0));
  bool handed = false;
  std::thread t([&] { handed = plat::ui::ShowWindowPicture(w, Solid(60, 40, qRgb(200, 0, 0))); });
  t.join();
  ASSERT_TRUE(handed);
  EXPECT_EQ(QSize(60, 40), plat::ui::HeldWindowPicture(w).size());

  const QImage shot = drawtest::RenderKept(&w, "window-picture");
  ASSERT_EQ(QSize(100, 80), shot.size());
  // Setting the alpha byte makes the pixel comparable with qRgb, which is always opaque, whatever
  // format the snapshot has.
  EXPECT_EQ(qRgb(200, 0, 0), shot.pixel(10, 10) | 0xFF000000u) << "the picture at the top-left corner";
  EXPECT_EQ(qRgb(200, 0, 0), shot.pixel(59, 39) | 0xFF000000u);
  // The picture is 60 by 40, so (59, 39) is its last pixel and (60, 40) the first one diagonally
  // outside it.
  EXPECT_EQ(qRgb(0, 0, 200), shot.pixel(60, 40) | 0xFF000000u) << "the window's own painting around it";
  EXPECT_EQ(qRgb(0, 0, 200), shot.pixel(99, 79) | 0xFF000000u);

  // The next picture replaces it; taking it back leaves the window's own.
  ASSERT_TRUE(plat::ui::ShowWindowPicture(w, Solid(100, 80, qRgb(0, 150, 0))));
  // The point (90, 70) lay outside the first picture, so green there shows that the larger one is
  // in use.
  EXPECT_EQ(qRgb(0, 150, 0), plat::ui::RenderToImage(&w).pixel(90, 70) | 0xFF000000u);
  plat::ui::ClearWindowPicture(w);
  EXPECT_TRUE(plat::ui::HeldWindowPicture(w).isNull());
  EXPECT_EQ(qRgb(0, 0, 200), plat::ui::RenderToImage(&w).pixel(10, 10) | 0xFF000000u);
  w.DestroyWindow();
}

TEST(WindowPictureTest, AHandedPictureAsksForARepaint) {
  CBlueWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "repaint", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
  int paints = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* c) : n(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      // Returning false lets the event go on to the window, so counting does not stop it from
      // painting.
      return false;
    }
  } counter(&paints);
  w.GetWidget()->installEventFilter(&counter);
  // Lets the paints caused by creating the window finish first; otherwise they could be taken for
  // the one the picture asks for.
  testing_support::PumpFor(50);
  const int before = paints;
  std::thread t([&] { plat::ui::ShowWindowPicture(w, Solid(50, 50, qRgb(1, 2, 3))); });
  t.join();
  // The repaint arrives through this thread's event loop, so the test handles events until it
  // comes.
  EXPECT_TRUE(WaitFor([&] { return paints > before; }));
  w.GetWidget()->removeEventFilter(&counter);
  w.DestroyWindow();
}

TEST(WindowPictureTest, ResizingDropsThePicture) {
  CBlueWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "resize", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
  CBlueWnd w;
  ASSERT_TRUE(w.Create(nullptr, "video", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 40), &top, 3));
  ASSERT_TRUE(plat::ui::ShowWindowPicture(w, Solid(40, 40, qRgb(9, 9, 9))));
  w.MoveWindow(10, 10, 40, 40);  // moving at the same size keeps it
  EXPECT_FALSE(plat::ui::HeldWindowPicture(w).isNull());
  w.MoveWindow(10, 10, 60, 40);
  // The picture may be dropped a little after the resize, so this waits instead of checking once.
  EXPECT_TRUE(WaitFor([&] { return plat::ui::HeldWindowPicture(w).isNull(); }));
  SIZE s{};
  ASSERT_TRUE(plat::ui::GetWindowOuterSize(w, &s));
  EXPECT_EQ(60, s.cx);
  top.DestroyWindow();
}

TEST(WindowPictureTest, NothingIsKeptForAWindowThatIsGone) {
  CBlueWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "gone", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0));
  const HWND h = w.GetSafeHwnd();
  ASSERT_TRUE(plat::ui::ShowWindowPicture(h, Solid(40, 40, qRgb(9, 9, 9))));
  w.DestroyWindow();
  // Starts as true, so the false expected below can only come from the call itself.
  bool handed = true;
  std::thread t([&] { handed = plat::ui::ShowWindowPicture(h, Solid(40, 40, qRgb(9, 9, 9))); });
  t.join();
  EXPECT_FALSE(handed);
  EXPECT_TRUE(WaitFor([&] { return plat::ui::HeldWindowPicture(h).isNull(); }));
  EXPECT_FALSE(plat::ui::ShowWindowPicture(nullptr, Solid(4, 4, 0)));

  CBlueWnd live;
  ASSERT_TRUE(live.CreateEx(0, nullptr, "live", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0));
  EXPECT_FALSE(plat::ui::ShowWindowPicture(live, QImage())) << "a null picture";
  live.DestroyWindow();
}

TEST(WindowPictureTest, ImageContextDrawsOnAnotherThread) {
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(qRgb(250, 200, 0));
  // The icon is made here and destroyed only after the join, because the thread draws with it.
  HICON hIcon = plat::ui::IconFromImage(icon);
  QImage drawn;
  bool foundByHandle = false;
  std::thread t([&] {
    plat::ui::CImageDC dc(64, 32, RGB(0, 128, 128));
    // A fatal assertion inside a thread leaves only this lambda. The picture then stays null, and
    // the size check after the join stops the test.
    ASSERT_TRUE(dc.IsValid());
    // The handle must lead back to this very object, not to a temporary wrapper around it.
    foundByHandle = CDC::FromHandle(dc.GetSafeHdc()) == &dc;
    dc.FillSolidRect(40, 0, 24, 8, RGB(255, 0, 0));
    // Covers x 0 to 15 and y 16 to 31, so (0, 16) and (15, 31) are its corners and (16, 31) is
    // background again.
    EXPECT_TRUE(dc.DrawIconEx(0, 16, hIcon, 16, 16, 0, nullptr, DI_NORMAL));
    // No check reads the text's pixels, as they depend on the font.
    dc.TextOut(20, 10, "ok");
    drawn = dc.Image();
  });
  t.join();
  DestroyIcon(hIcon);
  EXPECT_TRUE(foundByHandle);
  ASSERT_EQ(QSize(64, 32), drawn.size());
  EXPECT_EQ(qRgb(0, 128, 128), drawn.pixel(30, 30));
  EXPECT_EQ(qRgb(255, 0, 0), drawn.pixel(50, 4));
  EXPECT_EQ(qRgb(250, 200, 0), drawn.pixel(0, 16));
  EXPECT_EQ(qRgb(250, 200, 0), drawn.pixel(15, 31));
  EXPECT_EQ(qRgb(0, 128, 128), drawn.pixel(16, 31));

  // Zero in either direction or a negative width gives an invalid context with a null image, and
  // no crash.
  for (const QSize bad : {QSize(0, 10), QSize(10, 0), QSize(-1, 5)}) {
    plat::ui::CImageDC dc(bad.width(), bad.height());
    EXPECT_FALSE(dc.IsValid());
    EXPECT_TRUE(dc.Image().isNull());
    dc.FillSolidRect(0, 0, 5, 5, RGB(1, 1, 1));  // draws nothing, breaks nothing
  }
}

}  // namespace
