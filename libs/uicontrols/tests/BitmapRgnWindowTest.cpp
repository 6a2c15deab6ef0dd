// The picture-shaped window: size and shape from a picture with a key-colour
// border, drawing the picture, dragging by any press, and the safe helpers.
#include "libs/uicontrols/BitmapRgnWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <string>

#include "platform/ui/Gdi.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

// Must equal the colour FramedPicture fills its border with, or nothing would be cut.
constexpr COLORREF kKey = RGB(255, 0, 255);

// A w x h picture: a `border`-pixel key-colour frame around a green inside
// with one red pixel at (border, border).
QImage FramedPicture(int w, int h, int border) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  for (int y = border; y < h - border; ++y)
    for (int x = border; x < w - border; ++x) image.setPixel(x, y, qRgb(0, 160, 0));
  // The one red pixel marks the top left of the inside, so a picture drawn shifted or mirrored is
  // noticed.
  image.setPixel(border, border, qRgb(200, 0, 0));
  return image;
}

// Records the non-client press that a click is turned into and swallows it, so no move of the
// window begins.
class DragWindow : public CBitmapRgnWindow {
 public:
  UINT ncHit = 0;
  int ncDowns = 0;

 protected:
  void OnNcLButtonDown(UINT nHitTest, CPoint) override {
    ncHit = nHitTest;
    ++ncDowns;  // no default: the test needs no real drag
  }
};

class BitmapRgnWindowTest : public ::testing::Test {
 protected:
  // The window starts at 100 x 100, unlike the 40 x 30 picture, so a change of size can be told
  // from none.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.path().toStdString() + "/shape.bmp";
    ASSERT_TRUE(FramedPicture(40, 30, 3).save(QString::fromStdString(path_)));
    ASSERT_TRUE(wnd_.CreateEx(0, nullptr, "shape", WS_POPUP, CRect(20, 20, 120, 120), nullptr, 0));
  }
  void TearDown() override { wnd_.DestroyWindow(); }

  QTemporaryDir dir_;
  std::string path_;
  // Declared before the window because members are destroyed in reverse order.
  CIMImage picture_;  // outlives the window
  DragWindow wnd_;
};

TEST_F(BitmapRgnWindowTest, PictureGivesItsSizeAndCutsTheKeyBorderAway) {
  CIMImage& picture = picture_;
  picture.SetLoadInfo(path_.c_str(), false);
  CRect before;
  wnd_.GetWindowRect(&before);
  ASSERT_TRUE(wnd_.LoadDialogBitmap(&picture, kKey, RGB(0, 0, 0)));

  CRect r;
  wnd_.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 40);
  EXPECT_EQ(r.Height(), 30);
  EXPECT_EQ(r.left, before.left);  // sized, not moved
  EXPECT_EQ(r.top, before.top);

  // The region to copy into must exist beforehand; the copy belongs to the test, which deletes it.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(wnd_.GetWindowRgn(rgn), ERROR);
  RECT box{};
  GetRgnBox(rgn, &box);
  // The 3-pixel border leaves 40 - 3 = 37 and 30 - 3 = 27 as right and bottom. Both are exclusive:
  // (36, 26) is still inside and (37, 15) is not.
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 37);
  EXPECT_EQ(box.bottom, 27);
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, false}, {2, 15, false}, {3, 3, true}, {20, 15, true}, {36, 26, true}, {37, 15, false}, {20, 29, false}};
  for (const Case& c : cases) EXPECT_EQ(PtInRegion(rgn, c.x, c.y) != FALSE, c.inside) << c.x << "," << c.y;
  DeleteObject(rgn);

  // The picture is painted 1:1 at the client origin.
  const QImage shot = wnd_.GetWidget()->grab().toImage();
  // The mask drops the alpha byte; 0xC80000 is the red marker 200,0,0 and 0x00A000 the green 160.
  EXPECT_EQ(shot.pixel(3, 3) & 0xFFFFFF, 0xC80000u);
  EXPECT_EQ(shot.pixel(20, 15) & 0xFFFFFF, 0x00A000u);
}

TEST_F(BitmapRgnWindowTest, NullPictureGivesFalse) {
  EXPECT_FALSE(wnd_.LoadDialogBitmap(nullptr, kKey, 0));
  CRect r;
  wnd_.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 100);  // untouched
}

// No picture is loaded here, so dragging does not depend on one: a press at (5, 6) in the client
// area has to arrive as a press on the caption.
TEST_F(BitmapRgnWindowTest, PressDragsLikeTheCaption) {
  wnd_.ShowWindow(SW_SHOW);
  ASSERT_TRUE(testing_support::WaitFor([&] { return wnd_.GetWidget()->isVisible(); }, 5000));
  EXPECT_EQ(plat::ui::UserDrag(&wnd_, 5, 6, 30, 40), "");
  ASSERT_TRUE(testing_support::WaitFor([&] { return wnd_.ncDowns > 0; }, 5000));
  EXPECT_EQ(wnd_.ncHit, static_cast<UINT>(HTCAPTION));
}

TEST_F(BitmapRgnWindowTest, SafeHelpers) {
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &wnd_, 77));
  // If either side is 0 the child becomes empty in both directions, so a width of 0 with a height
  // of 50 gives 0 x 0.
  EXPECT_TRUE(wnd_.SafeMoveWindow(77, 4, 5, 0, 50));
  CRect r;
  child.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  EXPECT_TRUE(wnd_.SafeMoveWindow(&child, 1, 2, 30, 20));
  CRect c;
  EXPECT_TRUE(wnd_.SafeGetClientRect(77, c));
  EXPECT_EQ(c, CRect(0, 0, 30, 20));
  // 78 is no child's id; an unknown id and a null window are refused with false instead of being
  // used.
  EXPECT_FALSE(wnd_.SafeMoveWindow(78, 0, 0, 10, 10));
  EXPECT_FALSE(wnd_.SafeMoveWindow(nullptr, 0, 0, 10, 10));
  c = CRect(1, 2, 3, 4);
  EXPECT_FALSE(wnd_.SafeGetClientRect(78, c));
  // On failure the rectangle is emptied, so old values of the caller are not mistaken for a
  // result.
  EXPECT_TRUE(c.IsRectEmpty());
}

}  // namespace
