/*
 * Checks that device-independent bitmaps turn into the right pixels, both as a QImage from
 * ImageFromDib and as drawing through StretchDIBits. The pictures are small byte arrays built by
 * hand, so the expected colour of a pixel follows from its bytes. The drawing tests stretch them
 * onto a Canvas and read its bitmap's image directly, which keeps the context's own pixel reads
 * out of the check. Refused input is expected to answer a null image or 0.
 */
#include "platform/ui/Dib.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Dc.h"

namespace {

// A 3 x 2 picture, 24 bits, bottom-up: the bottom row comes first in memory,
// blue-green-red per pixel, each row padded to 12 bytes.
struct Dib24 {
  BITMAPINFO info;
  std::vector<BYTE> bits;
  Dib24(bool topDown) {
    info.bmiHeader.biWidth = 3;
    // A negative height marks the rows as running from the top down; the picture is still 2 rows
    // high.
    info.bmiHeader.biHeight = topDown ? -2 : 2;
    info.bmiHeader.biBitCount = 24;
    // Three pixels take 9 bytes and a row must end on a multiple of 4, hence the 3 zero bytes.
    // Blue comes first, so 0, 0, 255 is red.
    const std::vector<BYTE> upper = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};       // red, green, blue
    const std::vector<BYTE> lower = {255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0};   // white, black, yellow
    const auto& first = topDown ? upper : lower;
    const auto& second = topDown ? lower : upper;
    bits = first;
    bits.insert(bits.end(), second.begin(), second.end());
  }
};


struct Canvas {
  CDC dc;
  CBitmap bmp;
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateBitmap(w, h, 1, 32, nullptr);
    dc.SelectObject(&bmp);
    // A ground colour that the test pictures do not contain, so a pixel the stretch did not touch
    // can be told from a drawn one.
    dc.FillSolidRect(0, 0, w, h, RGB(9, 9, 9));
  }
  QColor At(int x, int y) const { return static_cast<HBITMAP>(bmp.m_hObject)->image.pixelColor(x, y); }
};

TEST(DibTest, BottomUpAndTopDownRowsLandTheSameWay) {
  for (bool topDown : {false, true}) {
    Dib24 dib(topDown);
    const QImage img = plat::ui::ImageFromDib(&dib.info, dib.bits.data());
    ASSERT_EQ(QSize(3, 2), img.size());
    EXPECT_EQ(QColor(255, 0, 0), img.pixelColor(0, 0)) << topDown;
    EXPECT_EQ(QColor(0, 255, 0), img.pixelColor(1, 0)) << topDown;
    EXPECT_EQ(QColor(0, 0, 255), img.pixelColor(2, 0)) << topDown;
    EXPECT_EQ(QColor(255, 255, 255), img.pixelColor(0, 1)) << topDown;
    EXPECT_EQ(QColor(255, 255, 0), img.pixelColor(2, 1)) << topDown;
  }
}

TEST(DibTest, PaletteAnd555AndRefusedFormats) {
  // BITMAPINFO has room for a single palette entry, so a header with a table of two stands in for
  // it. The cast below relies on the colours lying straight after the header.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } pal;
  pal.h.biWidth = 2;
  pal.h.biHeight = 1;
  pal.h.biBitCount = 8;
  pal.h.biClrUsed = 2;
  pal.colours[1].rgbRed = 200;
  pal.colours[1].rgbBlue = 40;
  const BYTE idx[] = {1, 5, 0, 0};  // 5 lies outside the table: black
  QImage img = plat::ui::ImageFromDib(reinterpret_cast<const BITMAPINFO*>(&pal), idx);
  ASSERT_EQ(QSize(2, 1), img.size());
  EXPECT_EQ(QColor(200, 0, 40), img.pixelColor(0, 0));
  EXPECT_EQ(QColor(0, 0, 0), img.pixelColor(1, 0));

  BITMAPINFO i16;
  i16.bmiHeader.biWidth = 1;
  i16.bmiHeader.biHeight = 1;
  i16.bmiHeader.biBitCount = 16;
  // Little-endian 0x7C00: bits 10 to 14 hold 31, the highest five-bit value, which has to widen to
  // 255 and not to 31 * 8 = 248.
  const BYTE px16[] = {0x00, 0x7C, 0, 0};  // full red in 5-5-5
  EXPECT_EQ(QColor(255, 0, 0), plat::ui::ImageFromDib(&i16, px16).pixelColor(0, 0));

  // The cases below start again from the accepted 16-bit header, so the one field changed is what
  // causes the refusal.
  BITMAPINFO bad = i16;
  bad.bmiHeader.biCompression = 1;  // run-length coded: not drawn
  EXPECT_TRUE(plat::ui::ImageFromDib(&bad, px16).isNull());
  bad = i16;
  bad.bmiHeader.biBitCount = 4;
  EXPECT_TRUE(plat::ui::ImageFromDib(&bad, px16).isNull());
  bad = i16;
  bad.bmiHeader.biWidth = -1;
  EXPECT_TRUE(plat::ui::ImageFromDib(&bad, px16).isNull());
}

TEST(DibTest, StretchDIBitsScalesPerModeAndMirrors) {
  Dib24 dib(false);
  Canvas c(12, 8);
  EXPECT_EQ(BLACKONWHITE, c.dc.GetStretchBltMode());
  EXPECT_EQ(BLACKONWHITE, c.dc.SetStretchBltMode(COLORONCOLOR));
  // An unknown mode answers 0 and leaves the mode set before in place, as the next line checks.
  EXPECT_EQ(0, c.dc.SetStretchBltMode(9));
  EXPECT_EQ(COLORONCOLOR, c.dc.GetStretchBltMode());
  // The answer counts source rows, 2 here, not the 4 target rows they were stretched to.
  EXPECT_EQ(2, ::StretchDIBits(c.dc.m_hDC, 0, 0, 6, 4, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY));
  // Each source pixel became a 2 x 2 block.
  EXPECT_EQ(QColor(255, 0, 0), c.At(1, 1));
  EXPECT_EQ(QColor(0, 255, 0), c.At(2, 0));
  EXPECT_EQ(QColor(0, 0, 255), c.At(5, 1));
  EXPECT_EQ(QColor(255, 255, 0), c.At(5, 3));
  EXPECT_EQ(QColor(9, 9, 9), c.At(6, 0)) << "nothing outside the target";

  // Mirrored left to right at (6, 4).
  EXPECT_EQ(2, c.dc.StretchDIBits(9, 4, -3, 2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY));
  // A width of -3 from x = 9 covers columns 6 to 8, and the source's first column lands on 8:
  // blue, the last, shows at 6 and red at 8.
  EXPECT_EQ(QColor(0, 0, 255), c.At(6, 4));
  EXPECT_EQ(QColor(255, 0, 0), c.At(8, 4));

  // The bottom-up source rectangle counts from the picture's lower edge:
  // (0, 0, 1, 1) is the lower-left pixel (white).
  EXPECT_EQ(1, c.dc.StretchDIBits(11, 7, 1, 1, 0, 0, 1, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(QColor(255, 255, 255), c.At(11, 7));

  EXPECT_EQ(0, c.dc.StretchDIBits(0, 0, 6, 4, 0, 0, 3, 2, nullptr, &dib.info, DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(0, c.dc.StretchDIBits(0, 0, 6, 4, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_PAL_COLORS, SRCCOPY));
}

TEST(DibTest, HalftoneSmoothsWhereColorOnColorKeepsPixels) {
  // Black and white side by side, stretched to 8 pixels wide.
  BITMAPINFO info;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biBitCount = 32;
  const BYTE px[] = {0, 0, 0, 0, 255, 255, 255, 0};
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    Canvas c(8, 1);
    c.dc.SetStretchBltMode(mode);
    ASSERT_EQ(1, c.dc.StretchDIBits(0, 0, 8, 1, 0, 0, 2, 1, px, &info, DIB_RGB_COLORS, SRCCOPY));
    // Two pixels over 8 columns make 4 columns each, so column 3 is the last black one: it stays 0
    // when pixels are repeated, but takes in some white when they are smoothed.
    const int mid = c.At(3, 0).red();
    if (mode == COLORONCOLOR) {
      EXPECT_EQ(0, mid);
    } else {
      EXPECT_GT(mid, 0);
      EXPECT_LT(mid, 255);
    }
  }
}

}  // namespace
