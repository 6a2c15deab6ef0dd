// The off-screen context draws on its own surface and reaches the destination
// once, when it closes; the frame copy keeps the decoder's picture.
#include "libs/uicontrols/IMMemDC.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Dib.h"

namespace {

// A memory context over a 40 x 30 white bitmap.
struct Target {
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
  Target() {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(40, 30, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
  }
  ~Target() { dc.SelectObject(old); }
};

TEST(IMMemDCTest, DrawingReachesTheDestinationOnlyWhenClosed) {
  Target t;
  t.dc.SetBkColor(RGB(10, 20, 30));
  const CRect area(10, 5, 30, 25);
  {
    IM_CMemDC mem(&t.dc, &area);
    // Logical coordinates are the destination's.
    mem->FillSolidRect(20, 15, 10, 10, RGB(200, 0, 0));
    EXPECT_EQ(t.dc.GetPixel(25, 20), RGB(255, 255, 255));
  }
  EXPECT_EQ(t.dc.GetPixel(25, 20), RGB(200, 0, 0));
  // The rest of the area was filled with the destination's background colour.
  EXPECT_EQ(t.dc.GetPixel(12, 7), RGB(10, 20, 30));
  // Outside the area the destination keeps its pixels.
  EXPECT_EQ(t.dc.GetPixel(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(t.dc.GetPixel(35, 28), RGB(255, 255, 255));
}

TEST(IMMemDCTest, WithoutAnAreaItCoversTheClipBox) {
  Target t;
  t.dc.SetBkColor(RGB(1, 2, 3));
  { IM_CMemDC mem(&t.dc); }
  EXPECT_EQ(t.dc.GetPixel(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(t.dc.GetPixel(39, 29), RGB(1, 2, 3));
}

// A 2 x 2 DIB: bottom-up rows, blue-green-red bytes.
struct Dib {
  BITMAPINFO info{};
  std::vector<unsigned char> bits;
  Dib(WORD bitCount, LONG height) {
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = bitCount;
    const size_t stride = plat::ui::DibStride(2, bitCount);
    bits.assign(stride * 2, 0);
    const int px = bitCount / 8;
    // Row 0 in memory: red, green. Row 1: blue, white.
    const unsigned char colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
      unsigned char* p = &bits[static_cast<size_t>(i / 2) * stride + static_cast<size_t>((i % 2) * px)];
      p[0] = colours[i][0];
      p[1] = colours[i][1];
      p[2] = colours[i][2];
    }
  }
};

TEST(IMMemDCTest, AFrameCopyDrawsBottomUpAndTopDownPictures) {
  struct Case {
    WORD bits;
    LONG height;
    COLORREF topLeft;
  };
  // Bottom-up: the first row in memory is the lowest on screen.
  const Case cases[] = {{24, 2, RGB(0, 0, 255)}, {32, 2, RGB(0, 0, 255)}, {24, -2, RGB(255, 0, 0)},
                        {32, -2, RGB(255, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 10 + c.height);
    Dib dib(c.bits, c.height);
    CVideoFrame frame;
    ASSERT_TRUE(frame.Store(dib.bits.data(), dib.bits.size(), &dib.info));
    // The copy stands on its own: the decoder may reuse its buffer.
    std::fill(dib.bits.begin(), dib.bits.end(), 0);
    Target t;
    ASSERT_TRUE(frame.Draw(&t.dc, CRect(0, 0, 20, 20), COLORONCOLOR));
    EXPECT_EQ(t.dc.GetPixel(2, 2), c.topLeft);
    EXPECT_EQ(t.dc.GetPixel(18, 18), c.height > 0 ? RGB(0, 255, 0) : RGB(255, 255, 255));
    // The stretch mode of the context is given back.
    EXPECT_NE(t.dc.GetStretchBltMode(), 0);
  }
}

TEST(IMMemDCTest, AFrameCopyRefusesWhatItCannotDraw) {
  Dib dib(24, 2);
  CVideoFrame frame;
  EXPECT_FALSE(frame.Store(nullptr, dib.bits.size(), &dib.info));
  EXPECT_FALSE(frame.Store(dib.bits.data(), dib.bits.size(), nullptr));
  BITMAPINFO bad = dib.info;
  bad.bmiHeader.biBitCount = 16;
  EXPECT_FALSE(frame.Store(dib.bits.data(), dib.bits.size(), &bad));
  // A buffer shorter than its header says is never read past its end.
  EXPECT_FALSE(frame.Store(dib.bits.data(), dib.bits.size() - 1, &dib.info));
  bad = dib.info;
  bad.bmiHeader.biWidth = 0;
  EXPECT_FALSE(frame.Store(dib.bits.data(), dib.bits.size(), &bad));
  bad = dib.info;
  bad.bmiHeader.biHeight = CVideoFrame::kMaxSide + 1;
  EXPECT_FALSE(frame.Store(dib.bits.data(), dib.bits.size(), &bad));
  EXPECT_TRUE(frame.Empty());
  Target t;
  EXPECT_FALSE(frame.Draw(&t.dc, CRect(0, 0, 5, 5), COLORONCOLOR));
  EXPECT_EQ(t.dc.GetPixel(1, 1), RGB(255, 255, 255));
}

}  // namespace
