// The region a seat panel's background cuts its window to.
#include <gtest/gtest.h>

#include <QImage>

#include "game/tablebase/BitmapRegion.h"
#include "platform/ui/Dc.h"

namespace {

// ---- the region of a picture ----

struct Region {
  HRGN h;
  explicit Region(HRGN r) : h(r) {}
  ~Region() {
    if (h) ::DeleteObject(h);
  }
};

HRGN RegionOf(const QImage& picture) {
  HBITMAP bmp = plat::ui::BitmapFromImage(picture);
  HRGN region = tablekit::BitmapToRegion(bmp);
  ::DeleteObject(bmp);
  return region;
}

TEST(BitmapToRegion, CutsThePixelsWithin48OfTheTopLeftColour) {
  // Key (0x20, 0x80, 0xF0): red 0x00-0x50, green 0x50-0xB0, blue 0xC0-0xFF
  // go; every channel is tried at and just beyond its band's edges.
  const int reds[] = {0x00, 0x50, 0x51, 0xFF};
  const int greens[] = {0x4F, 0x50, 0xB0, 0xB1};
  const int blues[] = {0xBF, 0xC0, 0xFF};
  QImage picture(8, 7, QImage::Format_RGB32);
  picture.fill(qRgb(0x20, 0x80, 0xF0));
  int i = 1;
  for (int r : reds)
    for (int g : greens)
      for (int b : blues) {
        picture.setPixel(i % 8, i / 8, qRgb(r, g, b));
        ++i;
      }
  Region region(RegionOf(picture));
  ASSERT_NE(region.h, nullptr);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const bool cut = qRed(p) <= 0x50 && qGreen(p) >= 0x50 && qGreen(p) <= 0xB0 && qBlue(p) >= 0xC0;
      EXPECT_EQ(PtInRegion(region.h, x, y) != 0, !cut) << x << "," << y << " " << std::hex << (p & 0xFFFFFF);
    }
}

TEST(BitmapToRegion, ManyRunsGiveTheirWholeUnion) {
  // A checkerboard of 100 x 50: 50 single-pixel runs in each row, 2,500 in
  // all, more than one batch of rectangles.
  QImage picture(100, 50, QImage::Format_RGB32);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, (x + y) % 2 ? qRgb(0x10, 0x60, 0x20) : qRgb(255, 0, 255));
  Region region(RegionOf(picture));
  ASSERT_NE(region.h, nullptr);
  int kept = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool in = PtInRegion(region.h, x, y) != 0;
      EXPECT_EQ(in, (x + y) % 2 == 1) << x << "," << y;
      kept += in;
    }
  EXPECT_EQ(kept, 2500);
  RECT box{};
  GetRgnBox(region.h, &box);
  EXPECT_EQ(CRect(box), CRect(0, 0, 100, 50));
}

TEST(BitmapToRegion, NoPictureNoRegion) {
  EXPECT_EQ(tablekit::BitmapToRegion(nullptr), nullptr);
  // All of one colour: an empty region, not a failure.
  QImage plain(10, 10, QImage::Format_RGB32);
  plain.fill(qRgb(1, 2, 3));
  Region region(RegionOf(plain));
  ASSERT_NE(region.h, nullptr);
  RECT box{};
  GetRgnBox(region.h, &box);
  EXPECT_TRUE(CRect(box).IsRectEmpty());
}

}  // namespace
