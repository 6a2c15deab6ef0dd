// Image lists of 16-bit colour: pictures kept at 5-6-5, the mask colour made
// transparent only where the list asked for a mask, and the background colour
// drawn under each image.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ImageDc.h"
#include "platform/ui/ListViews.h"

namespace {

// A strip of `n` 4 x 4 cells, each filled with its colour (0x00RRGGBB).
void MakeStrip(CBitmap& bmp, const std::vector<DWORD>& cells) {
  const int n = static_cast<int>(cells.size());
  std::vector<DWORD> bits(static_cast<size_t>(n * 4 * 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4 * n; ++x) bits[static_cast<size_t>(y * 4 * n + x)] = cells[static_cast<size_t>(x / 4)];
  }
  ASSERT_TRUE(bmp.CreateBitmap(4 * n, 4, 1, 32, bits.data()));
}

TEST(ImageListColour, SixteenBitListRoundsColoursAndKeysOnlyWithAMask) {
  struct Case {
    UINT flags;
    bool keyed;
    bool rounded;
  };
  const Case cases[] = {
      {ILC_COLOR16, false, true},
      {ILC_COLOR16 | ILC_MASK, true, true},
      {ILC_COLOR24, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CImageList list;
    ASSERT_TRUE(list.Create(4, 4, c.flags, 0, 1));
    CBitmap strip;
    MakeStrip(strip, {0x00FF00FF, 0x00123457});
    ASSERT_EQ(list.Add(&strip, RGB(0xFF, 0x00, 0xFF)), 0);
    ASSERT_EQ(list.GetImageCount(), 2);
    const QRgb keyed = list.Image(0).pixel(1, 1);
    if (c.keyed) {
      EXPECT_EQ(qAlpha(keyed), 0);
    } else {
      EXPECT_EQ(keyed, qRgb(0xFF, 0x00, 0xFF));
    }
    // 0x12, 0x34, 0x57 at 5-6-5 bits come back with their low bits
    // filled from the high ones.
    const QRgb odd = list.Image(1).pixel(2, 2);
    if (c.rounded) {
      EXPECT_EQ(odd, qRgb(0x10, 0x34, 0x52));
    } else {
      EXPECT_EQ(odd, qRgb(0x12, 0x34, 0x57));
    }
  }
}

// A masked list given a bitmap without a mask (no mask bitmap, or no mask
// colour) keeps every pixel, white ones too; a mask bitmap still cuts.
TEST(ImageListColour, ABitmapAddedWithoutAMaskGetsNoTransparency) {
  for (UINT flags : {ILC_COLOR24 | ILC_MASK, ILC_COLOR16 | ILC_MASK}) {
    SCOPED_TRACE(flags);
    CImageList list;
    ASSERT_TRUE(list.Create(4, 4, flags, 0, 1));
    CBitmap strip;
    MakeStrip(strip, {0x00FFFFFF, 0x00000000});
    ASSERT_EQ(list.Add(&strip, static_cast<CBitmap*>(nullptr)), 0);
    ASSERT_EQ(list.Add(&strip, CLR_INVALID), 2);
    for (int i : {0, 2}) EXPECT_EQ(list.Image(i).pixel(1, 1), qRgb(0xFF, 0xFF, 0xFF)) << i;

    CBitmap mask;
    MakeStrip(mask, {0x00FFFFFF, 0x00FFFFFF});
    ASSERT_EQ(list.Add(&strip, &mask), 4);
    EXPECT_EQ(qAlpha(list.Image(4).pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(list.Image(5).pixel(1, 1)), 0);
  }
}

TEST(ImageListColour, BackgroundColourIsDrawnUnderTransparentPixels) {
  CImageList list;
  EXPECT_EQ(list.SetBkColor(RGB(1, 2, 3)), CLR_NONE);  // no list yet
  ASSERT_TRUE(list.Create(4, 4, ILC_COLOR16 | ILC_MASK, 0, 1));
  EXPECT_EQ(list.GetBkColor(), CLR_NONE);
  CBitmap strip;
  MakeStrip(strip, {0x00FF00FF});
  ASSERT_EQ(list.Add(&strip, RGB(0xFF, 0x00, 0xFF)), 0);

  plat::ui::CImageDC plain(8, 8, RGB(0, 0, 0));
  ASSERT_TRUE(list.Draw(&plain, 0, POINT{2, 2}, ILD_NORMAL));
  EXPECT_EQ(plain.Image().pixel(3, 3), qRgb(0, 0, 0));

  EXPECT_EQ(list.SetBkColor(RGB(255, 255, 255)), CLR_NONE);
  EXPECT_EQ(list.GetBkColor(), RGB(255, 255, 255));
  plat::ui::CImageDC white(8, 8, RGB(0, 0, 0));
  ASSERT_TRUE(list.Draw(&white, 0, POINT{2, 2}, ILD_NORMAL));
  EXPECT_EQ(white.Image().pixel(3, 3), qRgb(255, 255, 255));
  EXPECT_EQ(white.Image().pixel(1, 1), qRgb(0, 0, 0));  // outside the image
}

}  // namespace
