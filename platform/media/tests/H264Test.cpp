/*
 * Runs numbered test pictures through the H.264 encoder and decoder and checks what comes back.
 * DrawTestPattern paints picture n, the encoder turns it into a packet, DecodeGuarded decodes that
 * into a guarded buffer, and BarError and ReadSquares judge the colours and read the number again.
 * Both codec objects must be opened first, and packets go to a decoder in coding order because
 * frames other than key frames build on earlier ones. The remaining tests feed in wrong sizes,
 * damaged packets and oversized pictures. The availability switch and the log hook outlive a
 * single codec object, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/media/VideoLog.h"
#include "platform/media/tests/VideoTestSupport.h"

namespace {

using plat::media::DrawTestPattern;
using plat::media::H264Decoder;
using plat::media::H264Encoder;
using namespace video_test;

// Fills buffers before a decode, so that a changed byte shows where the decoder wrote.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

struct Coded {
  std::vector<uint8_t> bytes;
  bool key = false;
};

// Codes pictures 0 to frames - 1, so element n of the result shows the number n. Failures are
// noted with EXPECT, since ASSERT can't be used in a function that returns a value.
std::vector<Coded> EncodePattern(int width, int height, int frames, int keyintMax = 8) {
  H264Encoder enc;
  EXPECT_TRUE(enc.Open(width, height, keyintMax, 1, 5, 2000));
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
  std::vector<Coded> out;
  for (int n = 0; n < frames; ++n) {
    DrawTestPattern(picture.data(), width, height, static_cast<unsigned>(n));
    Coded c;
    EXPECT_TRUE(enc.Encode(picture.data(), picture.size(), c.bytes, c.key)) << n;
    EXPECT_FALSE(c.bytes.empty()) << n;
    out.push_back(std::move(c));
  }
  return out;
}

// Decodes into a buffer of exactly the frame's size followed by guard bytes;
// fails the test when a guard byte changed.
bool DecodeGuarded(H264Decoder& dec, const std::vector<uint8_t>& packet, std::vector<uint8_t>& frame) {
  const size_t bytes = dec.FrameBytes();
  std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
  // The decoder is told the frame's size only, not the guard bytes behind it.
  const bool ok = dec.Decode(packet.data(), packet.size(), buffer.data(), bytes);
  for (size_t i = bytes; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "written past the frame at " << i;
  }
  buffer.resize(bytes);
  // The frame is handed over even when decoding failed; the caller must look at the result before
  // using it.
  frame = std::move(buffer);
  return ok;
}

TEST(H264Test, PatternFramesCodeAndDecodeAtOnce) {
  constexpr int kW = 320, kH = 240, kFrames = 50;
  H264Encoder enc;
  ASSERT_TRUE(enc.Open(kW, kH, 8, 1, 5, 2000));
  H264Decoder dec;
  ASSERT_TRUE(dec.Open(kW, kH));
  // 320 x 240 pixels of three bytes each.
  ASSERT_EQ(dec.FrameBytes(), 230400u);
  std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 3);
  size_t total = 0, largestP = 0, largestKey = 0;
  int sinceKey = 0, worstError = 0, readable = 0;
  for (int n = 0; n < kFrames; ++n) {
    DrawTestPattern(picture.data(), kW, kH, static_cast<unsigned>(n));
    std::vector<uint8_t> coded;
    bool key = false;
    ASSERT_TRUE(enc.Encode(picture.data(), picture.size(), coded, key)) << n;
    ASSERT_FALSE(coded.empty()) << n;
    // A decoder that has seen nothing yet can start only from a key frame.
    if (n == 0) {
      EXPECT_TRUE(key);
    }
    // Counts the frames since the last key frame. The encoder was opened with a key interval of 8,
    // so at most seven other frames may come in a row.
    sinceKey = key ? 0 : sinceKey + 1;
    EXPECT_LT(sinceKey, 8) << "no key frame for 8 frames at " << n;
    total += coded.size();
    (key ? largestKey : largestP) = std::max(key ? largestKey : largestP, coded.size());
    std::vector<uint8_t> frame;
    ASSERT_TRUE(DecodeGuarded(dec, coded, frame)) << n;
    worstError = std::max(worstError, BarError(frame, kW, kH));
    // Adds one for each frame whose squares still give its own number. This also shows that a
    // packet yields its own picture at once, not an earlier one held back.
    readable += ReadSquares(frame, kW, kH) == n;
  }
  std::printf("mean %zu B, largest P %zu B, largest key %zu B, bar error %d, squares %d of %d\n",
              total / kFrames, largestP, largestKey, worstError, readable, kFrames);
  // The coding is lossy, so the bars may drift a little in colour, but the number must be readable
  // in every frame.
  EXPECT_LE(worstError, 24);
  EXPECT_EQ(readable, kFrames);
  // A still picture costs little: never above the target.
  EXPECT_LE(total / kFrames, 2000u);
  // Single frames may exceed the mean target of 2000 bytes: others up to twice, key frames up to
  // three times.
  EXPECT_LE(largestP, 4000u);
  EXPECT_LE(largestKey, 6000u);
}

TEST(H264Test, RateControlKeepsBusyPicturesNearTheTarget) {
  // A noisy texture panning by two pixels a frame: without rate control each
  // frame would take tens of kilobytes.
  constexpr int kW = 320, kH = 240, kFrames = 40;
  // Each frame starts two pixels further right. The texture is 400 pixels wide and the last frame
  // covers columns 78 to 397, so the copy stays inside the row.
  const int textureW = kW + 2 * kFrames;
  std::vector<uint8_t> texture(static_cast<size_t>(textureW) * kH * 3);
  uint32_t seed = 12345;
  for (uint8_t& b : texture) {
    // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  H264Encoder enc;
  ASSERT_TRUE(enc.Open(kW, kH, 8, 1, 5, 2000));
  std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 3);
  size_t total = 0, largestP = 0, largestKey = 0;
  for (int n = 0; n < kFrames; ++n) {
    for (int y = 0; y < kH; ++y) {
      std::copy_n(texture.begin() + (static_cast<long>(y) * textureW + 2 * n) * 3, kW * 3,
                  picture.begin() + static_cast<long>(y) * kW * 3);
    }
    std::vector<uint8_t> coded;
    bool key = false;
    ASSERT_TRUE(enc.Encode(picture.data(), picture.size(), coded, key)) << n;
    if (n >= 8) total += coded.size();  // once the rate has settled
    (key ? largestKey : largestP) = std::max(key ? largestKey : largestP, coded.size());
  }
  // Only frames 8 to 39 were added up, hence the division by 32.
  const size_t mean = total / (kFrames - 8);
  std::printf("noise: mean %zu B, largest P %zu B, largest key %zu B\n", mean, largestP, largestKey);
  // The lower bound matters too: a rate control that starved the picture would also miss the
  // target.
  EXPECT_GE(mean, 1000u);
  EXPECT_LE(mean, 3000u);
  EXPECT_LE(largestP, 6000u);
  EXPECT_LE(largestKey, 12000u);
}

// Each key frame gets a new decoder, so nothing from earlier frames can help it. With a key
// interval of 8, twenty frames must hold at least three key frames: the first, one by frame 8 and
// one by frame 16.
TEST(H264Test, KeyFramesDecodeAlone) {
  const std::vector<Coded> stream = EncodePattern(320, 240, 20);
  int keys = 0;
  for (size_t n = 0; n < stream.size(); ++n) {
    if (!stream[n].key) continue;
    ++keys;
    H264Decoder fresh;
    ASSERT_TRUE(fresh.Open(320, 240));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(DecodeGuarded(fresh, stream[n].bytes, frame)) << n;
    EXPECT_EQ(ReadSquares(frame, 320, 240), static_cast<int>(n));
  }
  EXPECT_GE(keys, 3);
  // A frame that is not a key frame does not decode alone.
  const auto p = std::find_if(stream.begin(), stream.end(), [](const Coded& c) { return !c.key; });
  // Has to stop the test here, as p is dereferenced below.
  ASSERT_NE(p, stream.end());
  H264Decoder fresh;
  ASSERT_TRUE(fresh.Open(320, 240));
  std::vector<uint8_t> frame;
  EXPECT_FALSE(DecodeGuarded(fresh, p->bytes, frame));
}

// The decoder's output size is set by its own Open, not by the stream. The cases shrink and
// enlarge, and one changes the picture's proportions; the byte counts are width x height x 3.
TEST(H264Test, DecoderScalesToItsOwnFrameSize) {
  const struct {
    int srcW, srcH, outW, outH;
    size_t bytes;
  } cases[] = {
      {176, 144, 160, 120, 57600},
      {176, 144, 352, 288, 304128},
      {320, 240, 176, 144, 76032},
  };
  for (const auto& c : cases) {
    const std::vector<Coded> stream = EncodePattern(c.srcW, c.srcH, 3);
    H264Decoder dec;
    ASSERT_TRUE(dec.Open(c.outW, c.outH));
    ASSERT_EQ(dec.FrameBytes(), c.bytes);
    for (size_t n = 0; n < stream.size(); ++n) {
      std::vector<uint8_t> frame;
      ASSERT_TRUE(DecodeGuarded(dec, stream[n].bytes, frame)) << c.outW << " x " << c.outH;
      EXPECT_LE(BarError(frame, c.outW, c.outH), 24);
    }
  }
}

TEST(H264Test, EncoderTakesExactlyOneFrame) {
  H264Encoder enc;
  std::vector<uint8_t> picture(176 * 144 * 3);
  DrawTestPattern(picture.data(), 176, 144, 0);
  std::vector<uint8_t> out;
  bool key = true;
  EXPECT_FALSE(enc.Encode(picture.data(), picture.size(), out, key)) << "closed";
  ASSERT_TRUE(enc.Open(176, 144, 8, 1, 5, 2000));
  // One byte short, one pixel short and nothing at all.
  for (size_t length : {picture.size() - 1, picture.size() - 3, size_t{0}}) {
    EXPECT_FALSE(enc.Encode(picture.data(), length, out, key)) << length;
    EXPECT_TRUE(out.empty());
  }
  picture.push_back(0);
  EXPECT_FALSE(enc.Encode(picture.data(), picture.size(), out, key));
  EXPECT_FALSE(enc.Encode(nullptr, 176 * 144 * 3, out, key));
  // The vector is a byte too long by now, but the length passed is exactly one frame. The result
  // must be a key frame: the refused calls before it may not have used up the stream's start.
  EXPECT_TRUE(enc.Encode(picture.data(), 176 * 144 * 3, out, key));
  EXPECT_TRUE(key);
}

TEST(H264Test, OpenRefusesWhatCannotBeCoded) {
  H264Encoder enc;
  EXPECT_FALSE(enc.Open(0, 144, 8, 1, 5, 2000));
  EXPECT_FALSE(enc.Open(176, 144, 8, 1, 0, 2000));
  EXPECT_FALSE(enc.Open(176, 144, 8, 1, 5, 0));
  EXPECT_FALSE(enc.Open(177, 144, 8, 1, 5, 2000));  // 4:2:0 needs even sizes
  EXPECT_FALSE(enc.Open(176, 143, 8, 1, 5, 2000));
  EXPECT_FALSE(enc.IsOpen());
  H264Decoder dec;
  EXPECT_FALSE(dec.Open(0, 120));
  // The decoder's limit is 1280 x 960 inclusive. Its last Open succeeds on the same object, so a
  // refusal does not spoil it.
  EXPECT_FALSE(dec.Open(1282, 960));
  EXPECT_FALSE(dec.Open(1280, 962));
  EXPECT_TRUE(dec.Open(1280, 960));
}

// Splits an Annex-B frame at its start codes.
std::vector<std::vector<uint8_t>> Nals(const std::vector<uint8_t>& b) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= b.size(); ++i) {
    // Keeps the position just after the start code. Emulation prevention stops this pattern from
    // occurring inside a NAL unit.
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<std::vector<uint8_t>> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : b.size();
    while (end > starts[k] && k + 1 < starts.size() && b[end - 1] == 0) --end;
    // Each piece keeps a three-byte start code, so its header byte is at index 3.
    out.emplace_back(b.begin() + static_cast<long>(starts[k] - 3), b.begin() + static_cast<long>(end));
  }
  return out;
}

TEST(H264Test, BadPacketsFailAndLeaveTheBufferAlone) {
  const std::vector<Coded> stream = EncodePattern(176, 144, 2);
  ASSERT_TRUE(stream[0].key);
  // The key frame's headers without its picture.
  std::vector<uint8_t> headers;
  for (const auto& nal : Nals(stream[0].bytes)) {
    // The low five bits of the header are the unit's type: 7 is a sequence parameter set, 8 a
    // picture parameter set.
    const int type = nal[3] & 0x1F;
    if (type == 7 || type == 8) headers.insert(headers.end(), nal.begin(), nal.end());
  }
  ASSERT_FALSE(headers.empty());
  std::vector<uint8_t> garbage(3000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> flipped = stream[0].bytes;
  // Leaves as many bytes as the collected headers hold, plus eight, then changes every fifth byte.
  // XOR with a nonzero value never leaves a byte as it was.
  for (size_t i = headers.size() + 8; i < flipped.size(); i += 5) flipped[i] ^= 0x5A;
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
  } cases[] = {
      {"random bytes", garbage},
      {"headers only", headers},
      {"a single zero", {0}},
      {"a corrupted key frame", flipped},
  };
  H264Decoder dec;
  ASSERT_TRUE(dec.Open(176, 144));
  for (const auto& c : cases) {
    // Here the guard value fills the frame area as well, so the check finds a write anywhere, not
    // just one past the end.
    std::vector<uint8_t> buffer(dec.FrameBytes() + kGuardBytes, kGuard);
    EXPECT_FALSE(dec.Decode(c.packet.data(), c.packet.size(), buffer.data(), dec.FrameBytes())) << c.what;
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kGuard; })) << c.what;
  }
  std::vector<uint8_t> buffer(dec.FrameBytes() + kGuardBytes, kGuard);
  EXPECT_FALSE(dec.Decode(stream[0].bytes.data(), 0, buffer.data(), dec.FrameBytes())) << "empty";
  EXPECT_FALSE(dec.Decode(stream[0].bytes.data(), stream[0].bytes.size(), buffer.data(),
                          dec.FrameBytes() - 1)) << "buffer too small";
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == kGuard; }));
  // The decoder still works afterwards.
  std::vector<uint8_t> frame;
  // The same decoder has refused every packet above. It must still take the key frame and then the
  // frame that follows it.
  EXPECT_TRUE(DecodeGuarded(dec, stream[0].bytes, frame));
  EXPECT_TRUE(DecodeGuarded(dec, stream[1].bytes, frame));
  EXPECT_EQ(ReadSquares(frame, 176, 144), 1);
}

// The output is only 176 x 144, so it is the coded size that is refused. The encoder does accept
// these sizes; the last one has the same 1,228,800 pixels as 1280 x 960, which shows that width
// and height are checked separately.
TEST(H264Test, PicturesAboveTheLimitAreRefused) {
  const struct {
    int width, height;
    bool decodes;
  } cases[] = {
      {1280, 960, true},
      {1296, 960, false},
      {1280, 976, false},
      {2560, 480, false},  // no more pixels than the limit, but wider
  };
  for (const auto& c : cases) {
    const std::vector<Coded> stream = EncodePattern(c.width, c.height, 1);
    H264Decoder dec;
    ASSERT_TRUE(dec.Open(176, 144));
    std::vector<uint8_t> frame;
    EXPECT_EQ(DecodeGuarded(dec, stream[0].bytes, frame), c.decodes) << c.width << " x " << c.height;
    if (c.decodes) {
      EXPECT_LE(BarError(frame, 176, 144), 24);
    }
  }
}

TEST(H264Test, UnavailableCodecOpensNothing) {
  plat::media::SetH264Available(false);
  H264Encoder enc;
  H264Decoder dec;
  EXPECT_FALSE(enc.Open(176, 144, 8, 1, 5, 2000));
  EXPECT_FALSE(dec.Open(176, 144));
  EXPECT_FALSE(plat::media::H264Available());
  // Without this, later tests in the same process could open no codec. The same two objects then
  // open, so the earlier refusal does not stick.
  plat::media::SetH264Available(true);
  EXPECT_TRUE(enc.Open(176, 144, 8, 1, 5, 2000));
  EXPECT_TRUE(dec.Open(176, 144));
}

TEST(H264Test, DecoderComplaintsGoToTheVideoLog) {
  std::mutex lock;
  std::vector<std::string> lines;
  // The hook refers to this test's local variables, so it must be removed before they go out of
  // scope.
  plat::media::SetVideoLogHook([&](const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  });
  const std::vector<Coded> stream = EncodePattern(176, 144, 1);
  std::vector<uint8_t> broken = stream[0].bytes;
  // Inverts every third byte of the second half, leaving the start of the packet readable.
  for (size_t i = broken.size() / 2; i < broken.size(); i += 3) broken[i] ^= 0xFF;
  H264Decoder dec;
  ASSERT_TRUE(dec.Open(176, 144));
  std::vector<uint8_t> frame;
  EXPECT_FALSE(DecodeGuarded(dec, broken, frame));
  plat::media::SetVideoLogHook(nullptr);
  std::lock_guard<std::mutex> guard(lock);
  // One matching line is enough. Searching backwards from position 0 can match only at the very
  // start, so this is a prefix test.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("libav: ", 0) == 0; }));
}

}  // namespace
