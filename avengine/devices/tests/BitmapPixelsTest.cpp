/*
 * Checks the overlay blend and the transfer of pixels between a bitmap and a 32-bit buffer whose
 * first line is the bottom row. The blend tests fill Picture buffers through top-down accessors,
 * run the blend and compare single pixels or the whole result. The last test draws through a
 * device context, reads the pixels, changes them and writes them back, so both directions are
 * checked against the same coordinates.
 */
#include "avengine/devices/BitmapPixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ImageDc.h"

namespace {

constexpr int kOW = 64;
constexpr int kOH = 32;

// A bottom-up picture with its top-down accessors, as the blend sees it.
struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  Picture(int width, int height, uint32_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  // Turns a top-down y into the stored line: in a 64 x 32 picture At(0, 0) is px[31 * 64], the
  // start of the last line.
  uint32_t& At(int x, int y) { return px[static_cast<size_t>(h - 1 - y) * w + x]; }
};

TEST(BlendOverlay, KeyOliveAndTealStayOutOthersBlendAtTheWeight) {
  Picture overlay(kOW, kOH, 0x00008080u);  // teal everywhere, the key included
  overlay.At(1, 0) = 0x00FF0000u;          // red
  overlay.At(2, 0) = 0x00808000u;          // olive
  overlay.At(3, 0) = 0x00008080u;          // teal
  overlay.At(0, 1) = 0x00102030u;
  overlay.At(63, 31) = 0x00FFFFFFu;
  Picture dest(80, 40, 0x00646464u);  // (100, 100, 100)
  // The overlay's corner goes to (5, 3), so overlay pixel (1, 0) lands on (6, 3) and (0, 1) on (5,
  // 4).
  mevo::BlendOverlay(dest.px.data(), dest.w, dest.h, overlay.px.data(), kOW, kOH, 5, 3, 100);
  // (o * 100 + d * 155) / 255 per byte, computed by hand.
  EXPECT_EQ(0x00A03C3Cu, dest.At(6, 3)) << "red over grey: (255*100+100*155)/255 = 160, 15500/255 = 60";
  EXPECT_EQ(0x00646464u, dest.At(7, 3)) << "olive is transparent";
  EXPECT_EQ(0x00646464u, dest.At(8, 3)) << "teal is transparent";
  EXPECT_EQ(0x00646464u, dest.At(5, 3)) << "the key is transparent";
  // red 0x10, green 0x20, blue 0x30 -> (1600+15500)/255 = 67, (3200+15500)/255 = 73, (4800+15500)/255 = 79
  EXPECT_EQ(0x0043494Fu, dest.At(5, 4));
  EXPECT_EQ(0x00646464u, dest.At(4, 4)) << "left of the overlay";
  // 255 and 100 -> 160 in every byte, at the overlay's far corner.
  EXPECT_EQ(0x00A0A0A0u, dest.At(68, 34));
}

TEST(BlendOverlay, KeyIsTheOverlaysOwnTopLeftPixel) {
  Picture overlay(kOW, kOH, 0x00000011u);
  overlay.At(10, 10) = 0x00000022u;
  Picture dest(64, 32, 0);
  // At weight 255 the old picture counts for nothing: (o * 255 + d * 0) / 255 = o.
  mevo::BlendOverlay(dest.px.data(), 64, 32, overlay.px.data(), kOW, kOH, 0, 0, 255);
  EXPECT_EQ(0u, dest.At(0, 0));
  EXPECT_EQ(0u, dest.At(20, 20)) << "every pixel of the key colour stays out";
  EXPECT_EQ(0x22u, dest.At(10, 10)) << "weight 255 copies";
}

TEST(BlendOverlay, PartsOutsideThePictureAreClipped) {
  // In turn: only a 4 x 4 corner is left (64 - 60 by 32 - 28), the right side is cut, right and
  // bottom are cut, then the overlay lies wholly to the left of the picture and wholly below it.
  struct Case {
    int x, y;
    int w, h;
  } cases[] = {{-60, -28, 10, 10}, {5, 4, 41, 41}, {30, 20, 40, 30}, {-64, 0, 20, 20}, {0, 40, 20, 20}};
  for (const Case& c : cases) {
    Picture overlay(kOW, kOH, 0x00008080u);
    for (int y = 0; y < kOH; ++y) {
      for (int x = 0; x < kOW; ++x) {
        // Pixel (0, 0) alone keeps the key colour, so it is the one overlay pixel that must not
        // show; the covered test below excludes it with (i || j).
        if (x || y) overlay.At(x, y) = 0x00FFFFFFu;
      }
    }
    Picture dest(c.w, c.h, 0);
    mevo::BlendOverlay(dest.px.data(), c.w, c.h, overlay.px.data(), kOW, kOH, c.x, c.y, 255);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int i = x - c.x;
        const int j = y - c.y;
        const bool covered = i >= 0 && i < kOW && j >= 0 && j < kOH && (i || j);
        ASSERT_EQ(covered ? 0x00FFFFFFu : 0u, dest.At(x, y)) << c.x << "," << c.y << " at " << x << "," << y;
      }
    }
  }
  Picture overlay(kOW, kOH, 1);
  mevo::BlendOverlay(nullptr, 10, 10, overlay.px.data(), kOW, kOH, 0, 0, 100);  // nothing to do, no crash
  Picture dest(10, 10, 7);
  mevo::BlendOverlay(dest.px.data(), 10, 10, nullptr, kOW, kOH, 0, 0, 100);
  EXPECT_EQ(7u, dest.At(3, 3));
}

TEST(BitmapPixels, ReadAndWriteAreBottomUpWithAZeroTopByte) {
  plat::ui::CImageDC dc(4, 3, RGB(0, 0, 0));
  ASSERT_TRUE(dc.IsValid());
  // RGB() keeps red in its low byte while the buffer keeps it in bits 16 to 23, so RGB(1, 2, 3)
  // must come back as 0x00010203.
  dc.SetPixel(0, 0, RGB(1, 2, 3));  // top-left
  dc.SetPixel(3, 2, RGB(200, 100, 50));  // bottom-right
  int lines = -1;
  auto px = mevo::ReadBitmapPixels(dc, dc.GetPicture(), 4, 3, &lines);
  ASSERT_TRUE(px);
  EXPECT_EQ(3, lines);
  EXPECT_EQ(0x00010203u, px[2 * 4 + 0]) << "the top row is the last line";
  EXPECT_EQ(0x00C86432u, px[0 * 4 + 3]) << "the bottom row is the first line";

  px[1 * 4 + 1] = 0x00FF8000u;  // the middle row, second pixel
  EXPECT_EQ(3, mevo::WriteBitmapPixels(dc, dc.GetPicture(), 4, 3, px.get(), 3));
  EXPECT_EQ(RGB(255, 128, 0), dc.GetPixel(1, 1));
  // Only the lines asked for are written: the bottom line alone.
  px[0] = 0x000000FFu;
  // This change is in the third line, outside the single line written next, so the top-left pixel
  // must keep its old colour.
  px[2 * 4] = 0x0000FF00u;
  EXPECT_EQ(1, mevo::WriteBitmapPixels(dc, dc.GetPicture(), 4, 3, px.get(), 1));
  EXPECT_EQ(RGB(0, 0, 255), dc.GetPixel(0, 2));
  EXPECT_EQ(RGB(1, 2, 3), dc.GetPixel(0, 0));

  // A failed read also sets the line count to 0, replacing the 3 left by the read above; the call
  // after it shows that the count pointer may be null.
  EXPECT_FALSE(mevo::ReadBitmapPixels(nullptr, nullptr, 4, 3, &lines));
  EXPECT_EQ(0, lines);
  EXPECT_FALSE(mevo::ReadBitmapPixels(dc, dc.GetPicture(), 0, 3, nullptr));
}

}  // namespace
