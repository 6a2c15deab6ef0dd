#include <gtest/gtest.h>

#include "plugins/taps/Kinemod.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taps::CIMImageResizer;
using taps::CVideoParam;

class ResizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CVideoParam::AddUser();
    p_ = CVideoParam::Instance();
    p_->Reserve(4 * 1024 * 1024);
    p_->ClearSource();
    p_->topDown = false;
    p_->flipAllowed = true;
  }
  void TearDown() override { CVideoParam::Release(); }
  // Fills buffer A with a W × H source: fn(x, y, k) gives byte k of pixel (x, y).
  template <class F>
  void Source(DWORD w, DWORD h, F fn) {
    for (DWORD y = 0; y < h; ++y)
      for (DWORD x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) p_->bufferA[(static_cast<size_t>(y) * w + x) * 3 + k] = fn(x, y, k);
    w_ = w;
    h_ = h;
  }
  void Fit(DWORD tw, DWORD th) {
    p_->targetWidth = tw;
    p_->targetHeight = th;
    resizer_.Resize(p_->bufferA.data(), w_ * h_ * 3, w_, h_);
  }
  int At(DWORD x, DWORD y, int k) const { return p_->bufferA[(static_cast<size_t>(y) * p_->targetWidth + x) * 3 + k]; }

  CVideoParam* p_ = nullptr;
  CIMImageResizer resizer_;
  DWORD w_ = 0, h_ = 0;
};

TEST_F(ResizerTest, HalfSizeIsABoxMean) {
  // Blue = x / 3, green = y / 2, red 7.
  Source(640, 480, [](DWORD x, DWORD y, int k) { return k == 0 ? x / 3 : k == 1 ? y / 2 : 7; });
  Fit(320, 240);
  EXPECT_DOUBLE_EQ(resizer_.Scale(), 0.5);
  // Columns: box of output 0 is source 0..2, output x (1..318) is 2x+1..2x+2,
  // output 319 is 639 alone.
  const std::pair<DWORD, int> blue[] = {{0, 0}, {1, 1}, {100, 67}, {200, 133}, {318, 212}, {319, 213}};
  for (auto [x, b] : blue) EXPECT_EQ(At(x, 120, 0), b) << x;
  // Rows: source rows 3 and 4 give (1 + 2) / 2 = 1 truncated.
  const std::pair<DWORD, int> green[] = {{0, 0}, {1, 1}, {100, 100}, {238, 238}, {239, 239}};
  for (auto [y, g] : green) EXPECT_EQ(At(160, y, 1), g) << y;
  // No margins.
  for (DWORD y = 0; y < 240; ++y)
    for (DWORD x = 0; x < 320; ++x) ASSERT_EQ(At(x, y, 2), 7) << x << "," << y;
}

TEST_F(ResizerTest, WideSourceGetsBlackBandsAboveAndBelow) {
  Source(320, 180, [](DWORD, DWORD, int) { return 200; });
  Fit(320, 240);
  EXPECT_EQ(resizer_.ScaledWidth(), 320u);
  EXPECT_EQ(resizer_.ScaledHeight(), 180u);
  for (DWORD y = 0; y < 240; ++y) {
    const int want = (y < 30 || y >= 210) ? 0 : 200;
    EXPECT_EQ(At(0, y, 0), want) << y;
    EXPECT_EQ(At(319, y, 2), want) << y;
  }
}

TEST_F(ResizerTest, DoubleSizeMixesAHorizontalAndAVerticalInterpolation) {
  // Blue = x + 2y.
  Source(176, 144, [](DWORD x, DWORD y, int k) { return k == 0 ? (x + 2 * y) % 256 : 0; });
  Fit(352, 288);
  EXPECT_DOUBLE_EQ(resizer_.Scale(), 2.0);
  // (3, 3): source (1.5, 1.5); C = 3, R = 4, D = 5:
  // 0.5 × (3 × 0.5 + 4 × 0.5 + 3 × 0.5 + 5 × 0.5) = 3.75 -> 4 (a full
  // bilinear blend would give 4.5).
  EXPECT_EQ(At(3, 3, 0), 4);
  // (2, 2): source (1, 1) exactly: 3.
  EXPECT_EQ(At(2, 2, 0), 3);
  // (3, 2): source (1.5, 1); C = 3, R = 4, D = 5, fy 0: 0.5 × (3.5 + 3) = 3.25 -> 3.
  EXPECT_EQ(At(3, 2, 0), 3);
  // (2, 3): source (1, 1.5); C = 3, R = 4, D = 5, fx 0: 0.5 × (3 + 4) = 3.5 -> 4.
  EXPECT_EQ(At(2, 3, 0), 4);
  // The last column repeats the last source column: (351, 0) = 0.5 × (175 × 2) = 175.
  EXPECT_EQ(At(351, 0, 0), 175);
}

TEST_F(ResizerTest, ScaleOneWithALoweredWidthCopiesTheFirstColumns) {
  // 175 × 240 into 320 × 240: scale 1, w 174 (odd lowered), centred at 73.
  Source(175, 240, [](DWORD x, DWORD y, int k) { return k == 0 ? x : k == 1 ? y : 1; });
  Fit(320, 240);
  EXPECT_DOUBLE_EQ(resizer_.Scale(), 1.0);
  EXPECT_EQ(resizer_.ScaledWidth(), 174u);
  for (DWORD y : {0u, 1u, 100u, 239u}) {
    EXPECT_EQ(At(72, y, 2), 0);
    for (DWORD c : {0u, 1u, 173u}) {
      EXPECT_EQ(At(73 + c, y, 0), static_cast<int>(c)) << c << "," << y;
      EXPECT_EQ(At(73 + c, y, 1), static_cast<int>(y)) << c << "," << y;
    }
    EXPECT_EQ(At(73 + 174, y, 2), 0);
  }
}

TEST_F(ResizerTest, ScaleOneWithARaisedWidthLeavesTheMissingColumnBlack) {
  // 319 × 240 into 320 × 240: scale 1, w raised to 320, the source has 319.
  Source(319, 240, [](DWORD, DWORD, int) { return 50; });
  Fit(320, 240);
  EXPECT_EQ(resizer_.ScaledWidth(), 320u);
  EXPECT_EQ(At(318, 10, 0), 50);
  EXPECT_EQ(At(319, 10, 0), 0);
}

TEST_F(ResizerTest, TopDownRgbIsFlippedButYuvIsNot) {
  // Row 0 of A is 10, row 1 is 20.
  auto rows = [](DWORD, DWORD y, int) { return y == 0 ? 10 : 20; };
  Source(4, 2, rows);
  p_->topDown = true;
  p_->flipAllowed = true;  // an RGB source stored top row first
  Fit(4, 2);
  EXPECT_EQ(At(0, 0, 0), 20);
  EXPECT_EQ(At(0, 1, 0), 10);

  Source(4, 2, rows);
  p_->topDown = true;
  p_->flipAllowed = false;  // YUV conversions already deliver bottom-up
  Fit(4, 2);
  EXPECT_EQ(At(0, 0, 0), 10);
  EXPECT_EQ(At(0, 1, 0), 20);
}

}  // namespace
