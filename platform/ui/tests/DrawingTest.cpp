#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// A memory context over a new bitmap filled with one colour.
struct Canvas {
  CBitmap bmp;
  CDC dc;
  CBitmap* old = nullptr;
  Canvas(int w, int h, COLORREF fill) {
    bmp.CreateBitmap(w, h, 1, 32, nullptr);
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
};

// A buffered paint's bitmap member goes before its context, while still
// selected: the context keeps drawing on it and deletes it when it lets go
// (the sanitizer build reports the bitmap if it is lost instead).
TEST(DrawingTest, BitmapLetGoWhileSelectedLivesUntilTheContextLetsGo) {
  for (const bool reselect : {false, true}) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    auto owner = std::make_unique<CBitmap>();
    ASSERT_TRUE(owner->CreateBitmap(4, 4, 1, 32, nullptr));
    const HGDIOBJ handle = owner->m_hObject;
    dc.SelectObject(owner.get());
    EXPECT_FALSE(owner->DeleteObject());
    EXPECT_EQ(nullptr, owner->m_hObject);
    owner.reset();
    dc.FillSolidRect(0, 0, 4, 4, RGB(10, 20, 30));
    EXPECT_EQ(RGB(10, 20, 30), dc.GetPixel(3, 3));
    ASSERT_NE(nullptr, dc.GetCurrentBitmap());
    EXPECT_EQ(handle, dc.GetCurrentBitmap()->m_hObject);
    if (reselect) {
      // Another bitmap takes its place: the orphan is gone, nothing to give back.
      CBitmap next;
      ASSERT_TRUE(next.CreateBitmap(2, 2, 1, 32, nullptr));
      EXPECT_EQ(nullptr, dc.SelectObject(&next));
      dc.FillSolidRect(0, 0, 2, 2, RGB(1, 2, 3));
      EXPECT_EQ(RGB(1, 2, 3), dc.GetPixel(1, 1));
      dc.DeleteDC();
      EXPECT_TRUE(next.DeleteObject());
    }
  }
}

TEST(DrawingTest, PixelReadsAndBlitSourcesAreLogicalUnderAViewportOrigin) {
  Canvas src(8, 8, RGB(255, 255, 255));
  src.dc.SetViewportOrg(3, 2);
  src.dc.SetPixel(1, 1, RGB(200, 0, 0));  // the surface's pixel (4, 3)
  EXPECT_EQ(RGB(200, 0, 0), src.dc.GetPixel(1, 1));
  EXPECT_EQ(RGB(255, 255, 255), src.dc.GetPixel(4, 3));
  Canvas dst(4, 4, RGB(0, 0, 0));
  ASSERT_TRUE(dst.dc.BitBlt(0, 0, 2, 2, &src.dc, 1, 1, SRCCOPY));
  EXPECT_EQ(RGB(200, 0, 0), dst.dc.GetPixel(0, 0));
  EXPECT_EQ(RGB(255, 255, 255), dst.dc.GetPixel(1, 1));
  src.dc.SetViewportOrg(0, 0);
  EXPECT_EQ(RGB(200, 0, 0), src.dc.GetPixel(4, 3));
}

TEST(DrawingTest, SelectingTheNullBitmapBackLetsTheBitmapGo) {
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateBitmap(4, 4, 1, 32, nullptr));
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap* old = dc.SelectObject(&bmp);
  EXPECT_EQ(nullptr, old);
  dc.FillSolidRect(0, 0, 4, 4, RGB(0, 90, 0));
  CBitmap* back = dc.SelectObject(old);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(bmp.m_hObject, back->m_hObject);
  EXPECT_EQ(nullptr, dc.GetCurrentBitmap());
  dc.FillSolidRect(0, 0, 4, 4, RGB(9, 9, 9));  // on the context's own pixel, not the bitmap
  CDC other;
  ASSERT_TRUE(other.CreateCompatibleDC(nullptr));
  other.SelectObject(&bmp);
  EXPECT_EQ(RGB(0, 90, 0), other.GetPixel(3, 3));
  other.SelectObject(static_cast<CBitmap*>(nullptr));
  // Selected nowhere now: it can be deleted.
  EXPECT_TRUE(bmp.DeleteObject());
}

// The same by handles, as code that keeps the answer in an HGDIOBJ does:
// what a fresh context answers, selected back, lets the bitmap go, so the
// free DeleteObject succeeds instead of leaking the bitmap on every paint.
TEST(DrawingTest, TheHandleAFreshContextAnswersLetsTheBitmapGoWhenSelectedBack) {
  HBITMAP bitmap = plat::ui::BitmapFromImage([] {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    return image;
  }());
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  const HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(bitmap));
  ASSERT_NE(nullptr, old);
  EXPECT_EQ(RGB(0, 0, 255), dc.GetPixel(2, 2));
  EXPECT_EQ(static_cast<HGDIOBJ>(bitmap), dc.SelectObject(old));
  EXPECT_EQ(nullptr, dc.GetCurrentBitmap());
  EXPECT_TRUE(DeleteObject(bitmap));
  // The answer itself is nobody's to delete.
  EXPECT_TRUE(DeleteObject(old));
  CBitmap other;
  ASSERT_TRUE(other.CreateBitmap(2, 2, 1, 32, nullptr));
  EXPECT_EQ(nullptr, dc.SelectObject(&other));
  dc.SelectObject(static_cast<CBitmap*>(nullptr));
}

TEST(DrawingTest, TransparentBltLeavesKeyPixelsOfSourceUntouched) {
  // Source: key colour everywhere except a blue 4x4 square in the middle of
  // 8x8, stretched onto a 16x16 green destination.
  Canvas src(8, 8, kKey);
  src.dc.FillSolidRect(2, 2, 4, 4, RGB(0, 0, 255));
  Canvas dst(16, 16, RGB(0, 128, 0));
  ASSERT_TRUE(dst.dc.TransparentBlt(0, 0, 16, 16, &src.dc, 0, 0, 8, 8, kKey));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
      EXPECT_EQ(inside ? RGB(0, 0, 255) : RGB(0, 128, 0), dst.dc.GetPixel(x, y)) << x << "," << y;
    }
  }
}

TEST(DrawingTest, RasterOperationsAndMonochromeMasks) {
  // The classic two-mask transparency: colour -> mask by background colour,
  // then SRCAND/SRCPAINT onto the target.
  Canvas src(4, 1, kKey);
  src.dc.SetPixel(1, 0, RGB(10, 20, 30));
  CBitmap maskBmp;
  ASSERT_TRUE(maskBmp.CreateBitmap(4, 1, 1, 1, nullptr));
  CDC mask;
  mask.CreateCompatibleDC(nullptr);
  mask.SelectObject(&maskBmp);
  src.dc.SetBkColor(kKey);
  ASSERT_TRUE(mask.BitBlt(0, 0, 4, 1, &src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(255, 255, 255), mask.GetPixel(0, 0));
  EXPECT_EQ(RGB(0, 0, 0), mask.GetPixel(1, 0));
  Canvas dst(4, 1, RGB(200, 100, 50));
  dst.dc.SetBkColor(RGB(255, 255, 255));
  dst.dc.SetTextColor(RGB(0, 0, 0));
  ASSERT_TRUE(dst.dc.BitBlt(0, 0, 4, 1, &mask, 0, 0, SRCAND));
  src.dc.SetBkColor(RGB(0, 0, 0));
  src.dc.SetTextColor(RGB(255, 255, 255));
  ASSERT_TRUE(src.dc.BitBlt(0, 0, 4, 1, &mask, 0, 0, SRCAND));  // key pixels of the colour image become black
  ASSERT_TRUE(dst.dc.BitBlt(0, 0, 4, 1, &src.dc, 0, 0, SRCPAINT));
  EXPECT_EQ(RGB(200, 100, 50), dst.dc.GetPixel(0, 0));
  EXPECT_EQ(RGB(10, 20, 30), dst.dc.GetPixel(1, 0));
}

TEST(DrawingTest, RegionFromBitmapExcludesKeyBorder) {
  Canvas c(10, 8, kKey);
  c.dc.FillSolidRect(1, 1, 8, 6, RGB(1, 2, 3));
  c.dc.SelectObject(c.old);
  HRGN rgn = plat::ui::RegionFromBitmap(c.bmp, kKey);
  ASSERT_NE(nullptr, rgn);
  RECT box;
  EXPECT_NE(ERROR, GetRgnBox(rgn, &box));
  EXPECT_EQ(CRect(1, 1, 9, 7), CRect(box));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool border = x == 0 || y == 0 || x == 9 || y == 7;
      EXPECT_EQ(!border, PtInRegion(rgn, x, y) != FALSE) << x << "," << y;
    }
  }
  DeleteObject(rgn);
  EXPECT_EQ(nullptr, plat::ui::RegionFromBitmap(nullptr, kKey));
  // A bitmap all of the key colour gives an empty region.
  Canvas all(3, 3, kKey);
  all.dc.SelectObject(all.old);
  CRgn empty;
  empty.Attach(plat::ui::RegionFromBitmap(all.bmp, kKey));
  EXPECT_EQ(NULLREGION, empty.GetRgnBox(&box));
}

TEST(DrawingTest, AlphaBlendMixesByConstantAlpha) {
  Canvas src(2, 2, RGB(255, 255, 255));
  Canvas dst(2, 2, RGB(0, 0, 0));
  BLENDFUNCTION bf;
  bf.SourceConstantAlpha = 128;
  ASSERT_TRUE(dst.dc.AlphaBlend(0, 0, 2, 2, &src.dc, 0, 0, 2, 2, bf));
  const COLORREF c = dst.dc.GetPixel(1, 1);
  EXPECT_NEAR(128, GetRValue(c), 2);
}

}  // namespace
