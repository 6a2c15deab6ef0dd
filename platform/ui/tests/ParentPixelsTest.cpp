// A parent's pixels under a child: the parent's own painting only, cut to the
// child's place, also while the child itself is painting.
#include "platform/ui/ParentPixels.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"

namespace {

// Diagonal bands three pixels wide, chosen by the parity of (x + y) / 3: at (20, 10) that is 10,
// even, so yellow; at (23, 10) it is 11, odd, so blue. Pixels taken from a wrong offset therefore
// disagree somewhere unless x + y is off by a multiple of 6.
QRgb Stripe(int x, int y) { return ((x + y) / 3) % 2 ? qRgb(90, 160, 220) : qRgb(240, 220, 120); }

class Striped : public CWnd {
 protected:
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) {
        // QRgb and COLORREF keep red and blue in opposite byte positions, so the colour is rebuilt
        // from its parts rather than passed on as a number.
        const QRgb c = Stripe(x, y);
        dc.SetPixel(x, y, RGB(qRed(c), qGreen(c), qBlue(c)));
      }
  }
};

// A child that paints red, or, when asked, lays the parent's pixels first.
class Child : public CWnd {
 public:
  bool seeThrough = false;
  // The result of the last DrawParentPixelsUnder call, which lets a test tell that it ran and
  // succeeded during the paint.
  bool drew = false;

 protected:
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // Red goes down first, so any place the parent's pixels fail to cover stays visibly red.
    dc.FillSolidRect(&r, RGB(255, 0, 0));
    if (seeThrough) drew = plat::ui::DrawParentPixelsUnder(this, &dc, 0, 0);
  }
};

class ParentPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "striped", WS_OVERLAPPED, CRect(0, 0, 120, 80), nullptr, 0));
    ASSERT_TRUE(child_.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(20, 10, 60, 40), &parent_, 5));
    // A sibling over part of the child: not the parent's own pixels.
    ASSERT_TRUE(sibling_.Create(nullptr, "sibling", WS_CHILD | WS_VISIBLE, CRect(30, 20, 90, 70), &parent_, 6));
  }
  void TearDown() override { parent_.DestroyWindow(); }

  Striped parent_;
  Child child_;
  Child sibling_;
};

TEST_F(ParentPixelsTest, OnlyTheParentsOwnPaintingUnderTheChild) {
  const QImage under = plat::ui::ParentPixelsUnder(&child_);
  ASSERT_EQ(under.size(), QSize(40, 30));
  // The child starts at (20, 10) in the parent, hence the offsets. Setting the alpha bits limits
  // the comparison to colour. The red sibling overlaps the child from the parent's (30, 20) on, so
  // its pixels would fail here if they were included.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(under.pixel(x, y) | 0xFF000000u, Stripe(x + 20, y + 10)) << x << "," << y;
}

TEST_F(ParentPixelsTest, DrawnIntoAMemoryContextAtAnOffset) {
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(50, 40, 1, 32, nullptr));
  CBitmap* old = memory.SelectObject(&bitmap);
  // A known black ground shows which pixels the call leaves alone, such as (2, 2), which lies
  // before the offset (5, 5).
  memory.FillSolidRect(0, 0, 50, 40, RGB(0, 0, 0));
  ASSERT_TRUE(plat::ui::DrawParentPixelsUnder(&child_, &memory, 5, 5));
  EXPECT_EQ(memory.GetPixel(2, 2), RGB(0, 0, 0));
  // The child's pixel (3, 7) lies over the parent's (23, 17) and has to land at (8, 12) in the
  // bitmap.
  const QRgb c = Stripe(20 + 3, 10 + 7);
  EXPECT_EQ(memory.GetPixel(5 + 3, 5 + 7), RGB(qRed(c), qGreen(c), qBlue(c)));
  // The previous bitmap is selected back before the local one is destroyed, so the context does
  // not hold a deleted bitmap.
  memory.SelectObject(old);
}

TEST_F(ParentPixelsTest, AChildPaintingItsParentsPixelsLooksTransparent) {
  child_.seeThrough = true;
  const QImage shot = plat::ui::RenderToImage(&parent_);
  ASSERT_TRUE(child_.drew);
  // Where the sibling does not cover the child, the stripes show through.
  for (QPoint p : {QPoint(21, 11), QPoint(28, 38), QPoint(58, 12), QPoint(40, 15)})
    EXPECT_EQ(shot.pixel(p) | 0xFF000000u, Stripe(p.x(), p.y())) << p.x() << "," << p.y();
  // This point belongs to both the child and the sibling. The sibling's seeThrough is still false,
  // so it shows plain red.
  EXPECT_EQ(shot.pixel(45, 30) & 0xFFFFFFu, 0xFF0000u) << "the sibling paints itself";
}

TEST(ParentPixels, NothingWithoutAParent) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED, CRect(0, 0, 20, 20), nullptr, 0));
  EXPECT_TRUE(plat::ui::ParentPixelsUnder(&top).isNull());
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  EXPECT_FALSE(plat::ui::DrawParentPixelsUnder(&top, &memory, 0, 0));
  top.DestroyWindow();
  // A destroyed window gives the same null image as a window without a parent.
  EXPECT_TRUE(plat::ui::ParentPixelsUnder(&top).isNull());
}

}  // namespace
