#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "avengine/pipeline/BitmapConvert.h"
#include "avengine/pipeline/ImageResizer.h"
#include "avengine/pipeline/tests/BitmapRecord.h"

namespace mevo {
namespace {

using bitmaptest::PatternFrame;

BITMAPINFOHEADER Header(int32_t width, int32_t height) {
  BITMAPINFOHEADER h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  return h;
}

// Fields worked out by hand: scale = the smaller single-precision quotient,
// each fitted side the input side times it, truncated, snapped to the output
// side within one pixel, then made even; output bytes count padded rows.
struct FitCase {
  const char* what;
  int32_t inW, inH, outW, outH;
  double scale;
  int32_t fittedW, fittedH;
  uint32_t outputBytes;
};

const FitCase kFits[] = {
    {"equal sizes", 320, 240, 320, 240, 1.0, 320, 240, 230400},
    {"half size", 640, 480, 320, 240, 0.5, 320, 240, 230400},
    {"double size", 160, 120, 320, 240, 2.0, 320, 240, 230400},
    // 200/480 in single precision is 0.41666665673...: 480 x that is
    // 199.99999..., truncated 199, snapped to 200; 640 x that is 266.67.
    {"truncated height snapped", 640, 480, 320, 200, 0.4166666567325592, 266, 200, 192000},
    // 205/480 -> 0.42708334326...: 640 x that = 273.33 -> 273 -> 272;
    // 480 x that = 205.000005 -> 205, odd -> 204.
    {"odd sides made even", 640, 480, 320, 205, 0.4270833432674408, 272, 204, 196800},
    // 161 pixels take 483 bytes and one filler byte per row.
    {"row filler", 161, 120, 161, 120, 1.0, 160, 120, 58080},
};

TEST(ImageResizerTest, SetFormatsWorksOutTheFit) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(c.what);
    const BITMAPINFOHEADER in = Header(c.inW, c.inH);
    const BITMAPINFOHEADER out = Header(c.outW, c.outH);
    CImageResizer resizer;
    ASSERT_EQ(resizer.SetFormats(&in, &out, -1), 0);
    EXPECT_DOUBLE_EQ(resizer.Scale(), c.scale);
    EXPECT_EQ(resizer.FittedWidth(), c.fittedW);
    EXPECT_EQ(resizer.FittedHeight(), c.fittedH);
    EXPECT_EQ(resizer.OutputBytes(), c.outputBytes);
    EXPECT_EQ(resizer.Capacity(), c.outputBytes);
    EXPECT_NE(resizer.FittedBuffer(), nullptr);
    EXPECT_NE(resizer.OutputBuffer(), nullptr);
  }
}

TEST(ImageResizerTest, BuffersGrowButNeverShrink) {
  const BITMAPINFOHEADER small = Header(160, 120);
  const BITMAPINFOHEADER large = Header(320, 240);
  CImageResizer resizer;
  EXPECT_EQ(resizer.Capacity(), 0u);
  EXPECT_EQ(resizer.FittedBuffer(), nullptr);

  ASSERT_EQ(resizer.SetFormats(&large, &large, -1), 0);
  const uint8_t* fitted = resizer.FittedBuffer();
  const uint8_t* output = resizer.OutputBuffer();
  EXPECT_EQ(resizer.Capacity(), 230400u);

  ASSERT_EQ(resizer.SetFormats(&small, &small, -1), 0);
  EXPECT_EQ(resizer.OutputBytes(), 57600u);
  EXPECT_EQ(resizer.Capacity(), 230400u);
  EXPECT_EQ(resizer.FittedBuffer(), fitted);
  EXPECT_EQ(resizer.OutputBuffer(), output);

  // A larger pair than ever before makes room again.
  const BITMAPINFOHEADER larger = Header(640, 480);
  ASSERT_EQ(resizer.SetFormats(&larger, &larger, -1), 0);
  EXPECT_EQ(resizer.Capacity(), 921600u);
}

TEST(ImageResizerTest, BackgroundBytesOnlyForValuesFromZero) {
  const BITMAPINFOHEADER f = Header(160, 120);
  CImageResizer resizer;
  ASSERT_EQ(resizer.SetFormats(&f, &f, 0x00A1B2C3), 0);
  EXPECT_EQ(resizer.Background(), 0x00A1B2C3);
  const uint8_t expected[3] = {0xC3, 0xB2, 0xA1};
  EXPECT_EQ(std::memcmp(resizer.BackgroundBytes(), expected, 3), 0);

  // -1 is stored but leaves the colour bytes as they were.
  ASSERT_EQ(resizer.SetFormats(&f, &f, -1), 0);
  EXPECT_EQ(resizer.Background(), -1);
  EXPECT_EQ(std::memcmp(resizer.BackgroundBytes(), expected, 3), 0);
}

TEST(ImageResizerTest, UnusableFormatsAreRefusedAndChangeNothing) {
  const BITMAPINFOHEADER good = Header(160, 120);
  CImageResizer resizer;
  ASSERT_EQ(resizer.SetFormats(&good, &good, -1), 0);
  const BITMAPINFOHEADER bad[] = {Header(0, 120), Header(160, 0), Header(-160, 120), Header(160, -120),
                                  Header(0x7FFFFFFF, 0x7FFFFFFF)};
  for (const BITMAPINFOHEADER& b : bad) {
    SCOPED_TRACE(::testing::Message() << b.biWidth << " x " << b.biHeight);
    EXPECT_EQ(resizer.SetFormats(&b, &good, -1), 1);
    EXPECT_EQ(resizer.SetFormats(&good, &b, -1), 1);
  }
  EXPECT_EQ(resizer.SetFormats(nullptr, &good, -1), 1);
  EXPECT_EQ(resizer.SetFormats(&good, nullptr, -1), 1);
  EXPECT_EQ(resizer.InputBytes(), 57600u);
  EXPECT_EQ(resizer.FittedWidth(), 160);
}

class BitmapConvertTest : public ::testing::Test {
 protected:
  int Convert(const std::vector<uint8_t>& frame, size_t bytes) {
    out = nullptr;
    outBytes = 0;
    return convert.Convert(frame.data(), static_cast<int>(bytes), &out, &outBytes);
  }

  CBitmapConvert convert;
  uint8_t* out = nullptr;
  unsigned outBytes = 0;
};

TEST_F(BitmapConvertTest, EqualSizesCopyIntoTheResizersBuffer) {
  const BITMAPINFOHEADER f = Header(320, 240);
  ASSERT_EQ(convert.SetFormats(&f, &f, -1), 0);

  const std::vector<uint8_t> first = PatternFrame(230400, 1);
  ASSERT_EQ(Convert(first, first.size()), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(outBytes, 230400u);
  EXPECT_NE(out, first.data());
  EXPECT_EQ(std::memcmp(out, first.data(), first.size()), 0);

  // The next conversion reuses the buffer: the first result is gone.
  uint8_t* const firstOut = out;
  const std::vector<uint8_t> second = PatternFrame(230400, 77);
  ASSERT_EQ(Convert(second, second.size()), 0);
  EXPECT_EQ(out, firstOut);
  EXPECT_EQ(std::memcmp(out, second.data(), second.size()), 0);
}

TEST_F(BitmapConvertTest, DifferentSizesAreRefused) {
  const BITMAPINFOHEADER in = Header(160, 120);
  const BITMAPINFOHEADER out320 = Header(320, 240);
  ASSERT_EQ(convert.SetFormats(&in, &out320, -1), 0);
  const std::vector<uint8_t> frame = PatternFrame(57600, 3);
  EXPECT_EQ(Convert(frame, frame.size()), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(outBytes, 0u);
}

// A width whose rows carry filler: the whole padded picture is copied, and a
// frame one byte short of it is refused instead of read past its end.
TEST_F(BitmapConvertTest, PaddedRowsCopyWholeAndShortFramesAreRefused) {
  const BITMAPINFOHEADER f = Header(161, 120);
  ASSERT_EQ(convert.SetFormats(&f, &f, -1), 0);

  const std::vector<uint8_t> frame = PatternFrame(58080, 9);
  ASSERT_EQ(Convert(frame, frame.size()), 0);
  EXPECT_EQ(outBytes, 58080u);
  EXPECT_EQ(std::memcmp(out, frame.data(), frame.size()), 0);

  // Exactly as long as claimed, so ASan sees any read past it.
  const std::vector<uint8_t> shorter(frame.begin(), frame.end() - 1);
  EXPECT_EQ(Convert(shorter, shorter.size()), 1);
  EXPECT_EQ(out, nullptr);

  // A longer delivery converts its first picture.
  std::vector<uint8_t> longer = frame;
  longer.push_back(0xEE);
  ASSERT_EQ(Convert(longer, longer.size()), 0);
  EXPECT_EQ(std::memcmp(out, frame.data(), frame.size()), 0);
}

TEST_F(BitmapConvertTest, MissingPiecesGiveOneWithoutOutput) {
  const BITMAPINFOHEADER f = Header(160, 120);
  const std::vector<uint8_t> frame = PatternFrame(57600, 5);

  // Before any formats there is nothing to convert to.
  EXPECT_EQ(Convert(frame, frame.size()), 1);

  ASSERT_EQ(convert.SetFormats(&f, &f, -1), 0);
  EXPECT_EQ(convert.Convert(nullptr, 57600, &out, &outBytes), 1);
  EXPECT_EQ(convert.Convert(frame.data(), 57600, nullptr, &outBytes), 1);
  EXPECT_EQ(convert.Convert(frame.data(), 0, &out, &outBytes), 1);
  EXPECT_EQ(convert.Convert(frame.data(), -5, &out, &outBytes), 1);
  EXPECT_EQ(out, nullptr);

  // The byte count out pointer may be left out.
  EXPECT_EQ(convert.Convert(frame.data(), 57600, &out, nullptr), 0);
  EXPECT_EQ(std::memcmp(out, frame.data(), frame.size()), 0);
}

}  // namespace
}  // namespace mevo
