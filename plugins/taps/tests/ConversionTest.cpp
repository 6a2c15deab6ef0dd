#include <gtest/gtest.h>

#include "plugins/taps/Kinemod.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taps::CKinemod;
using taps::CVideoParam;
using taptest::MakeType;

struct Bgr {
  int b, g, r;
};

// Converts one frame and returns the pixel (x, y) of buffer A (row 0 first).
class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CVideoParam::AddUser();
    p_ = CVideoParam::Instance();
    p_->Reserve(4 * 1024 * 1024);
    p_->ClearSource();
  }
  void TearDown() override { CVideoParam::Release(); }
  bool Convert(const std::vector<BYTE>& frame, DMO_MEDIA_TYPE type) {
    bool ok = CKinemod::ConvertFrame(frame.data(), static_cast<DWORD>(frame.size()), &type, p_);
    MoFreeMediaType(&type);
    return ok;
  }
  Bgr At(DWORD x, DWORD y) const {
    const BYTE* q = p_->bufferA.data() + (static_cast<size_t>(y) * p_->sourceWidth + x) * 3;
    return {q[0], q[1], q[2]};
  }
  CVideoParam* p_ = nullptr;
};

#define EXPECT_BGR(px, B, G, R)  \
  do {                           \
    Bgr v_ = (px);               \
    EXPECT_EQ(v_.b, B);          \
    EXPECT_EQ(v_.g, G);          \
    EXPECT_EQ(v_.r, R);          \
  } while (0)

TEST_F(ConversionTest, SixteenBitPixels) {
  struct Case {
    const GUID* subtype;
    uint16_t pixel;
    int b, g, r;
  } cases[] = {
      {&MEDIASUBTYPE_RGB555, 0x7FFF, 248, 248, 248}, {&MEDIASUBTYPE_RGB555, 0xFFFF, 248, 248, 248},
      {&MEDIASUBTYPE_RGB565, 0xFFFF, 248, 252, 248}, {&MEDIASUBTYPE_RGB565, 0xF800, 0, 0, 248},
      {&MEDIASUBTYPE_RGB565, 0x07E0, 0, 252, 0},     {&MEDIASUBTYPE_RGB555, 0x001F, 248, 0, 0},
      {&MEDIASUBTYPE_RGB555, 0x03E0, 0, 248, 0},
  };
  for (const auto& c : cases) {
    // 2 × 2, little-endian pixels, rows of 4 bytes.
    std::vector<BYTE> frame(8);
    for (int i = 0; i < 4; ++i) {
      frame[i * 2] = c.pixel & 0xFF;
      frame[i * 2 + 1] = c.pixel >> 8;
    }
    ASSERT_TRUE(Convert(frame, MakeType(*c.subtype, 2, 2, 16)));
    EXPECT_EQ(p_->sourceWidth, 2u);
    EXPECT_EQ(p_->sourceBytes, 12u);
    EXPECT_TRUE(p_->flipAllowed);
    EXPECT_BGR(At(1, 1), c.b, c.g, c.r);
  }
}

TEST_F(ConversionTest, YuvToRgbConstants) {
  struct Case {
    BYTE y, u, v;
    int b, g, r;
  } cases[] = {
      {16, 128, 128, 0, 0, 0},
      {235, 128, 128, 254, 254, 254},  // 219 × 1.164 = 254.916, truncated
      {0, 128, 128, 0, 0, 0},          // below black: clamped
      {81, 90, 240, 0, 0, 254},        // d = 75.66, u = -38, v = 112: red 254.4, blue -1.02, green -0.54
      {255, 255, 255, 255, 125, 255},  // green 278.196 - 103.251 - 49.657 = 125.288
  };
  for (const auto& c : cases) {
    BYTE out[3];
    CKinemod::YUVToRGB(c.y, c.u, c.v, out);
    EXPECT_EQ(out[0], c.b) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(out[1], c.g) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_EQ(out[2], c.r) << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
}

TEST_F(ConversionTest, PackedYuvComesOutBottomUpInEitherByteOrder) {
  // 2 × 2: top row black, bottom row Y 235.
  const std::vector<BYTE> yuy2 = {16, 128, 16, 128, 235, 128, 235, 128};
  const std::vector<BYTE> uyvy = {128, 16, 128, 16, 128, 235, 128, 235};
  for (const auto& [frame, subtype] : {std::pair{yuy2, MEDIASUBTYPE_YUY2}, std::pair{uyvy, MEDIASUBTYPE_UYVY}}) {
    ASSERT_TRUE(Convert(frame, MakeType(subtype, 2, 2, 16)));
    EXPECT_EQ(p_->sourceWidth, 2u);
    EXPECT_EQ(p_->sourceHeight, 2u);
    EXPECT_FALSE(p_->flipAllowed);
    EXPECT_BGR(At(0, 0), 254, 254, 254);  // the bottom image row first
    EXPECT_BGR(At(1, 1), 0, 0, 0);
  }
  // Each pair has its own chroma: U 255 makes the second pair bluish only.
  const std::vector<BYTE> pairs = {16, 128, 16, 128, 16, 255, 16, 128};
  ASSERT_TRUE(Convert(pairs, MakeType(MEDIASUBTYPE_YUY2, 4, 1, 16)));
  EXPECT_BGR(At(1, 0), 0, 0, 0);
  EXPECT_BGR(At(2, 0), 255, 0, 0);  // blue = 2.018 × 127, clamped; green clamped at 0
}

TEST_F(ConversionTest, Yv12Width100IsCutTo96WithPlanesAtTheRealWidth) {
  const DWORD W = 100, H = 4;
  // Y, then V, then U, each chroma plane 50 × 2.
  std::vector<BYTE> frame(((W * 12 + 31) / 32) * 4 * H, 0);
  BYTE* y = frame.data();
  BYTE* v = y + W * H;
  BYTE* u = v + (W / 2) * (H / 2);
  for (DWORD i = 0; i < H; ++i)
    for (DWORD j = 0; j < W; ++j) y[i * W + j] = 126;
  // Chroma column c gets its own U: odd columns blue, even columns neutral.
  for (DWORD i = 0; i < H / 2; ++i)
    for (DWORD c = 0; c < W / 2; ++c) {
      u[i * (W / 2) + c] = (c % 2) ? 228 : 128;
      v[i * (W / 2) + c] = 128;
    }
  ASSERT_TRUE(Convert(frame, MakeType(MEDIASUBTYPE_YV12, W, H, 12)));
  EXPECT_EQ(p_->sourceWidth, 96u);
  EXPECT_EQ(p_->sourceHeight, H);
  EXPECT_EQ(p_->sourceBytes, 96u * H * 3);
  // d = 110 × 1.164 = 128.04: neutral grey 128; with U 228 blue is 329.8
  // (clamped 255) and green 128.04 − 39.1 = 88.94.
  for (DWORD x = 0; x < 96; ++x) {
    const bool blue = (x / 2) % 2;
    for (DWORD row = 0; row < H; ++row) {
      if (blue)
        EXPECT_BGR(At(x, row), 255, 88, 128);
      else
        EXPECT_BGR(At(x, row), 128, 128, 128);
    }
  }
}

TEST_F(ConversionTest, Yv12ChromaRowsFollowTheRealWidth) {
  // Width 12 (not a multiple of 8): chroma rows are 6 bytes apart. The
  // second chroma row is red; with rows taken 4 apart (the cut width) the
  // bottom image rows would read the wrong bytes.
  const DWORD W = 12, H = 4;
  std::vector<BYTE> frame(((W * 12 + 31) / 32) * 4 * H, 0);
  BYTE* y = frame.data();
  BYTE* v = y + W * H;
  BYTE* u = v + 6 * 2;
  std::fill(y, y + W * H, 81);
  std::fill(u, u + 12, 90);
  std::fill(v, v + 6, 128);
  std::fill(v + 6, v + 12, 240);
  ASSERT_TRUE(Convert(frame, MakeType(MEDIASUBTYPE_YV12, W, H, 12)));
  EXPECT_EQ(p_->sourceWidth, 8u);
  // Image rows 2 and 3 (output rows 1 and 0) use the red chroma row.
  BYTE red[3];
  CKinemod::YUVToRGB(81, 90, 240, red);
  EXPECT_BGR(At(7, 0), red[0], red[1], red[2]);
  EXPECT_BGR(At(0, 1), red[0], red[1], red[2]);
  BYTE other[3];
  CKinemod::YUVToRGB(81, 90, 128, other);
  EXPECT_BGR(At(7, 3), other[0], other[1], other[2]);
}

TEST_F(ConversionTest, RgbRowsKeepTheirOrderAndPadding) {
  // RGB24 3 × 2: rows of 9 bytes padded to 12.
  std::vector<BYTE> frame = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
  ASSERT_TRUE(Convert(frame, MakeType(MEDIASUBTYPE_RGB24, 3, 2, 24)));
  EXPECT_EQ(p_->sourceWidth, 3u);
  EXPECT_BGR(At(2, 0), 7, 8, 9);
  EXPECT_BGR(At(0, 1), 10, 11, 12);
  // RGB32: the first three bytes of every four.
  std::vector<BYTE> rgb32 = {1, 2, 3, 99, 4, 5, 6, 99};
  ASSERT_TRUE(Convert(rgb32, MakeType(MEDIASUBTYPE_RGB32, 1, -2, 32)));
  EXPECT_TRUE(p_->topDown);
  EXPECT_BGR(At(0, 0), 1, 2, 3);
  EXPECT_BGR(At(0, 1), 4, 5, 6);
}

TEST_F(ConversionTest, SourceRectangleOutsideTheBitmapIsNotWalked) {
  std::vector<BYTE> frame(4 * 4 * 4, 7);
  EXPECT_FALSE(Convert(frame, MakeType(MEDIASUBTYPE_RGB32, 4, 4, 32, RECT{2, 0, 6, 4})));
  EXPECT_FALSE(Convert(frame, MakeType(MEDIASUBTYPE_RGB32, 4, 4, 32, RECT{-1, 0, 3, 4})));
  // Inside it: the rectangle's own rows and columns.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i);
  ASSERT_TRUE(Convert(frame, MakeType(MEDIASUBTYPE_RGB32, 4, 4, 32, RECT{1, 1, 3, 3})));
  EXPECT_EQ(p_->sourceWidth, 2u);
  EXPECT_EQ(p_->sourceHeight, 2u);
  EXPECT_BGR(At(0, 0), 20, 21, 22);  // row 1, column 1 of 16-byte rows
}

}  // namespace
