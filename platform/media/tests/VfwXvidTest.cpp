// The "XVID" installable compressor: the formats it gives, what begin
// refuses, a missing library, the size of coded frames, and streams of a
// picture size other than the begun one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "platform/media/Vfw.h"
#include "platform/media/Xvid.h"

namespace {

const DWORD kXvid = mmioFOURCC('X', 'V', 'I', 'D');
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

BITMAPINFO Frames(LONG width, LONG height, WORD bits = 24) {
  BITMAPINFO f;
  f.bmiHeader.biWidth = width;
  f.bmiHeader.biHeight = height;
  f.bmiHeader.biBitCount = bits;
  f.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3);
  return f;
}

// An open handle closed at the end of the test.
struct Handle {
  Handle() : hic(ICOpen(ICTYPE_VIDEO, kXvid, ICMODE_COMPRESS)) {}
  ~Handle() {
    if (hic != nullptr) ICClose(hic);
  }
  HIC hic;
};

// A compressor begun on frames of width × height.
struct Encoder {
  Encoder(int w, int h) : in(Frames(w, h)), frame(static_cast<size_t>(w) * h * 3) {
    EXPECT_NE(h_.hic, nullptr);
    EXPECT_EQ(ICCompressGetFormat(h_.hic, &in, &out), ICERR_OK);
    EXPECT_EQ(ICCompressBegin(h_.hic, &in, &out), ICERR_OK);
    capacity = out.bmiHeader.biSizeImage;
  }
  // Codes `picture`; the coded bytes, `key` set for a key frame.
  std::vector<uint8_t> Code(std::vector<uint8_t>& picture, bool& key) {
    std::vector<uint8_t> data(capacity);
    DWORD flags = 0xFFFF;
    DWORD ckid = 0;
    EXPECT_EQ(ICCompress(h_.hic, 0, &out.bmiHeader, data.data(), &in.bmiHeader, picture.data(), &ckid, &flags, 0, 0,
                         0, nullptr, nullptr),
              static_cast<DWORD>(ICERR_OK));
    EXPECT_TRUE(flags == 0 || flags == AVIIF_KEYFRAME) << flags;
    key = flags == AVIIF_KEYFRAME;
    EXPECT_GT(out.bmiHeader.biSizeImage, 0u);
    EXPECT_LE(out.bmiHeader.biSizeImage, capacity);
    data.resize(out.bmiHeader.biSizeImage);
    return data;
  }
  Handle h_;
  BITMAPINFO in, out;
  DWORD capacity = 0;
  std::vector<uint8_t> frame;
};

// A decompressor begun the way the engine does it: an uncompressed input
// format of the picture size, the output format copied from it.
struct Decoder {
  Decoder(int w, int h) : in(Frames(w, h)) {
    EXPECT_NE(h_.hic, nullptr);
    EXPECT_EQ(ICDecompressGetFormat(h_.hic, &in, &out), ICERR_OK);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    EXPECT_EQ(ICDecompressBegin(h_.hic, &in, &out), ICERR_OK);
  }
  // Decodes into a frame followed by guard bytes, which must stay as they are.
  DWORD Decode(const std::vector<uint8_t>& coded, std::vector<uint8_t>& frame) {
    const size_t bytes = out.bmiHeader.biSizeImage;
    std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
    in.bmiHeader.biSizeImage = static_cast<DWORD>(coded.size());
    in.bmiHeader.biCompression = kXvid;
    const DWORD result =
        ICDecompress(h_.hic, 0, &in.bmiHeader, const_cast<uint8_t*>(coded.data()), &out.bmiHeader, buffer.data());
    for (size_t i = bytes; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << "written past the frame at " << i;
    buffer.resize(bytes);
    frame = std::move(buffer);
    return result;
  }
  Handle h_;
  BITMAPINFO in, out;
};

TEST(VfwXvidTest, FormatsOfBothDirections) {
  Handle h;
  ASSERT_NE(h.hic, nullptr);
  const BITMAPINFO in = Frames(320, 240);
  BITMAPINFO out;
  std::memset(static_cast<void*>(&out), 0xEE, sizeof out);
  ASSERT_EQ(ICCompressGetFormat(h.hic, &in, &out), ICERR_OK);
  // Size 40, 320 × 240, one plane, 24 bits, "XVID", at most 230,400 bytes a frame.
  const uint8_t expected[40] = {40, 0, 0, 0, 0x40, 1, 0, 0, 0xF0, 0, 0, 0, 1, 0, 24, 0, 'X', 'V', 'I', 'D',
                                0x00, 0x84, 0x03, 0x00};
  EXPECT_EQ(std::memcmp(&out.bmiHeader, expected, sizeof expected), 0);

  // The compressed format decompresses to 24-bit frames of its size.
  BITMAPINFO raw;
  std::memset(static_cast<void*>(&raw), 0xEE, sizeof raw);
  ASSERT_EQ(ICDecompressGetFormat(h.hic, &out, &raw), ICERR_OK);
  const uint8_t expectedRaw[24] = {40, 0, 0, 0, 0x40, 1, 0, 0, 0xF0, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                   0x00, 0x84, 0x03, 0x00};
  EXPECT_EQ(std::memcmp(&raw.bmiHeader, expectedRaw, sizeof expectedRaw), 0);
  // An uncompressed input is copied as it is, whatever it holds.
  BITMAPINFO odd = Frames(100, 50, 16);
  odd.bmiHeader.biXPelsPerMeter = 77;
  ASSERT_EQ(ICDecompressGetFormat(h.hic, &odd, &raw), ICERR_OK);
  EXPECT_EQ(std::memcmp(&raw, &odd, sizeof odd), 0);
}

TEST(VfwXvidTest, BeginRefusesOtherFrameFormats) {
  Handle h;
  ASSERT_NE(h.hic, nullptr);
  const BITMAPINFO good = Frames(160, 120);
  BITMAPINFO packed;
  ASSERT_EQ(ICCompressGetFormat(h.hic, &good, &packed), ICERR_OK);
  const struct {
    BITMAPINFO f;
    const char* what;
  } bad[] = {
      {Frames(160, 120, 16), "16 bits"}, {Frames(160, 120, 32), "32 bits"}, {Frames(160, -120), "top-down"},
      {Frames(0, 120), "empty"},         {Frames(161, 120), "odd width"},
  };
  for (const auto& b : bad) {
    BITMAPINFO out = packed;
    out.bmiHeader.biWidth = b.f.bmiHeader.biWidth;
    out.bmiHeader.biHeight = b.f.bmiHeader.biHeight;
    EXPECT_EQ(ICCompressBegin(h.hic, &b.f, &out), ICERR_BADFORMAT) << b.what;
    // The engine's way: the input format copied to the output.
    EXPECT_EQ(ICDecompressBegin(h.hic, &b.f, &b.f), ICERR_BADFORMAT) << b.what;
  }
  // Compressing or decompressing before a begin gives nothing.
  std::vector<uint8_t> frame(good.bmiHeader.biSizeImage), data(packed.bmiHeader.biSizeImage);
  DWORD flags = 0;
  BITMAPINFO in = good;
  EXPECT_EQ(ICCompress(h.hic, 0, &packed.bmiHeader, data.data(), &in.bmiHeader, frame.data(), nullptr, &flags, 0, 0,
                       0, nullptr, nullptr),
            static_cast<DWORD>(ICERR_ERROR));
  EXPECT_EQ(ICDecompress(h.hic, 0, &packed.bmiHeader, data.data(), &good.bmiHeader, frame.data()),
            static_cast<DWORD>(ICERR_ERROR));
}

TEST(VfwXvidTest, BeginFailsWithoutTheLibraryOrAnEntryPoint) {
  // No such file, and a library without the codec's entry points.
  for (const char* file : {"libxvidcore-missing.so.4", "libm.so.6"}) {
    SCOPED_TRACE(file);
    plat::media::SetXvidLibraryForTest(file);
    Handle h;
    ASSERT_NE(h.hic, nullptr);  // the library is only needed to begin
    const BITMAPINFO in = Frames(160, 120);
    BITMAPINFO out;
    ASSERT_EQ(ICCompressGetFormat(h.hic, &in, &out), ICERR_OK);
    EXPECT_EQ(ICCompressBegin(h.hic, &in, &out), ICERR_ERROR);
    EXPECT_EQ(ICDecompressBegin(h.hic, &in, &in), ICERR_ERROR);
  }
  plat::media::SetXvidLibraryForTest("");
  Handle h;
  const BITMAPINFO in = Frames(160, 120);
  BITMAPINFO out;
  ASSERT_EQ(ICCompressGetFormat(h.hic, &in, &out), ICERR_OK);
  EXPECT_EQ(ICCompressBegin(h.hic, &in, &out), ICERR_OK);
  EXPECT_EQ(ICDecompressBegin(h.hic, &in, &in), ICERR_OK);
}

// Pure noise is the worst a camera can give: the rate control keeps it well
// inside what a receiver reassembles from its fragments (56,616 bytes).
TEST(VfwXvidTest, NoiseFramesStayWithinWhatAReceiverTakes) {
  constexpr int kW = 320, kH = 240;
  Encoder enc(kW, kH);
  std::mt19937 random(7);
  std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 3);
  for (int n = 0; n < 30; ++n) {
    for (auto& byte : picture) byte = static_cast<uint8_t>(random());
    bool key = false;
    const auto coded = enc.Code(picture, key);
    EXPECT_LE(coded.size(), 56616u) << n;
    EXPECT_EQ(key, n % plat::media::kXvidMaxKeyInterval == 0) << n;
  }
}

// A stream's header announces its picture size; a decoder begun on another
// size refuses it and writes nothing, then goes on with its own stream.
TEST(VfwXvidTest, StreamOfAnotherSizeIsRefused) {
  std::vector<uint8_t> picture(352 * 288 * 3);
  plat::media::DrawTestPattern(picture.data(), 352, 288, 3);
  bool key = false;
  const auto large = Encoder(352, 288).Code(picture, key);
  ASSERT_TRUE(key);
  picture.assign(320 * 240 * 3, 0);
  plat::media::DrawTestPattern(picture.data(), 320, 240, 4);
  const auto right = Encoder(320, 240).Code(picture, key);
  ASSERT_TRUE(key);

  Decoder dec(320, 240);
  std::vector<uint8_t> frame;
  EXPECT_EQ(dec.Decode(large, frame), static_cast<DWORD>(ICERR_BADFORMAT));
  EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), kGuard));
  EXPECT_EQ(dec.Decode(right, frame), static_cast<DWORD>(ICERR_OK));
  EXPECT_EQ(dec.Decode(large, frame), static_cast<DWORD>(ICERR_BADFORMAT));
  EXPECT_EQ(dec.Decode(right, frame), static_cast<DWORD>(ICERR_OK));
}

TEST(VfwXvidTest, ShortOutputAndUnknownCompressionAreRefused) {
  std::vector<uint8_t> picture(160 * 120 * 3);
  plat::media::DrawTestPattern(picture.data(), 160, 120, 1);
  bool key = false;
  const auto coded = Encoder(160, 120).Code(picture, key);
  Decoder dec(160, 120);
  std::vector<uint8_t> frame(picture.size() + kGuardBytes, kGuard);
  BITMAPINFO in = dec.in, small = dec.out;
  in.bmiHeader.biCompression = kXvid;
  in.bmiHeader.biSizeImage = static_cast<DWORD>(coded.size());
  small.bmiHeader.biSizeImage -= 1;
  EXPECT_EQ(ICDecompress(dec.h_.hic, 0, &in.bmiHeader, const_cast<uint8_t*>(coded.data()), &small.bmiHeader,
                         frame.data()),
            static_cast<DWORD>(ICERR_BADSIZE));
  in.bmiHeader.biCompression = mmioFOURCC('X', '2', '6', '4');
  EXPECT_EQ(ICDecompress(dec.h_.hic, 0, &in.bmiHeader, const_cast<uint8_t*>(coded.data()), &dec.out.bmiHeader,
                         frame.data()),
            static_cast<DWORD>(ICERR_BADFORMAT));
  EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), kGuard));
  // Nothing to decode.
  in.bmiHeader.biCompression = kXvid;
  in.bmiHeader.biSizeImage = 0;
  EXPECT_EQ(ICDecompress(dec.h_.hic, 0, &in.bmiHeader, const_cast<uint8_t*>(coded.data()), &dec.out.bmiHeader,
                         frame.data()),
            static_cast<DWORD>(ICERR_ERROR));
}


// Whether `coded` holds the start code of a stream header (00 00 01 2x).
bool HasStreamHeader(const std::vector<uint8_t>& coded) {
  for (size_t i = 0; i + 3 < coded.size(); ++i) {
    if (coded[i] == 0 && coded[i + 1] == 0 && coded[i + 2] == 1 && (coded[i + 3] & 0xF0) == 0x20) return true;
  }
  return false;
}

// Every key frame carries the stream header, so a receiver that comes in
// late starts at the next key frame.
TEST(VfwXvidTest, EveryKeyFrameCarriesTheStreamHeader) {
  Encoder enc(160, 120);
  std::vector<uint8_t> picture(160 * 120 * 3);
  int keys = 0;
  for (int n = 0; n <= plat::media::kXvidMaxKeyInterval; ++n) {
    plat::media::DrawTestPattern(picture.data(), 160, 120, static_cast<unsigned>(n));
    bool key = false;
    const auto coded = enc.Code(picture, key);
    if (key) {
      ++keys;
      EXPECT_TRUE(HasStreamHeader(coded)) << n;
    }
  }
  EXPECT_EQ(keys, 2);
}

// A decoder that has not seen a stream header takes no picture data: the
// library would write far outside its own buffers for some bytes. Once a key
// frame came, pictures decode.
TEST(VfwXvidTest, NothingIsDecodedBeforeAStreamHeader) {
  std::vector<uint8_t> picture(160 * 120 * 3);
  plat::media::DrawTestPattern(picture.data(), 160, 120, 1);
  Encoder enc(160, 120);
  bool key = false;
  const auto first = enc.Code(picture, key);
  ASSERT_TRUE(key);
  const auto second = enc.Code(picture, key);
  ASSERT_FALSE(key);

  Decoder dec(160, 120);
  std::vector<uint8_t> frame;
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0x7F}, second}) {
    EXPECT_EQ(dec.Decode(bytes, frame), static_cast<DWORD>(ICERR_ERROR));
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), kGuard));
  }
  EXPECT_EQ(dec.Decode(first, frame), static_cast<DWORD>(ICERR_OK));
  EXPECT_EQ(dec.Decode(second, frame), static_cast<DWORD>(ICERR_OK));
}

}  // namespace
