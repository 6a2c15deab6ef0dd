// Video through the codec manager: synthetic-camera frames coded and decoded
// at the chosen size, the key-frame spacing the registry asks for, frames from
// peers that must stay inside the caller's buffer, and a machine without
// H.264.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "libs/avdevices/CodecMgr.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/media/tests/VideoTestSupport.h"

namespace {

using namespace video_test;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;

std::vector<uint8_t> Pattern(int width, int height, unsigned number) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
  plat::media::DrawTestPattern(frame.data(), width, height, number);
  return frame;
}

struct Coded {
  std::vector<char> bytes;
  bool key = false;
};

Coded EncodeFrame(CCodecMgr& mgr, std::vector<uint8_t>& frame) {
  Coded c;
  c.bytes.assign(frame.size(), 0);
  int size = 0, key = -1;
  EXPECT_EQ(mgr.EncodeVideoData(reinterpret_cast<char*>(frame.data()), static_cast<int>(frame.size()), c.bytes.data(),
                                &size, &key),
            1);
  c.bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  c.key = key == 1;
  return c;
}

// Decodes into a buffer of exactly the image size followed by guard bytes;
// fails the test when a guard byte changed.
int DecodeGuarded(CCodecMgr& mgr, std::vector<char> packet, std::vector<uint8_t>& frame, int& size) {
  const size_t bytes = static_cast<size_t>(mgr.GetImageBytes());
  std::vector<uint8_t> buffer(bytes + kGuardBytes, kGuard);
  packet.push_back(0);  // a valid address for an empty packet
  const int ok = mgr.DecodeVideoData(packet.data(), static_cast<int>(packet.size() - 1),
                                     reinterpret_cast<char*>(buffer.data()), &size, 0);
  for (size_t i = bytes; i < buffer.size(); ++i) {
    if (buffer[i] != kGuard) {
      ADD_FAILURE() << "written past the frame at " << i;
      break;
    }
  }
  buffer.resize(bytes);
  frame = std::move(buffer);
  return ok;
}

class VideoCoderTest : public ::testing::Test {
 protected:
  ScratchRegistry registry;
};

TEST_F(VideoCoderTest, CameraFramesCodeAndDecodeAtTheChosenSize) {
  struct Case {
    int index, width, height;
  };
  for (const Case c : {Case{1, 176, 144}, Case{2, 320, 240}}) {
    CCodecMgr sender, receiver;
    sender.SetVideoSize(c.index);
    receiver.SetVideoSize(c.index);
    ASSERT_EQ(sender.InitCodecV(), 1);
    ASSERT_EQ(receiver.InitCodecV(), 1);
    int sinceKey = 0;
    for (unsigned n = 0; n < 20; ++n) {
      std::vector<uint8_t> picture = Pattern(c.width, c.height, n);
      const Coded coded = EncodeFrame(sender, picture);
      ASSERT_FALSE(coded.bytes.empty()) << n;
      if (n == 0) {
        EXPECT_TRUE(coded.key) << "the first frame is a key frame";
      }
      sinceKey = coded.key ? 0 : sinceKey + 1;
      EXPECT_LT(sinceKey, 8) << "no key frame for 8 frames at " << n;
      // Each frame decodes as it arrives, with no frame held back.
      std::vector<uint8_t> decoded;
      int size = 0;
      ASSERT_EQ(DecodeGuarded(receiver, coded.bytes, decoded, size), 1) << n;
      ASSERT_EQ(size, c.width * c.height * 3);
      EXPECT_LE(BarError(decoded, c.width, c.height), 24) << n;
      EXPECT_EQ(ReadSquares(decoded, c.width, c.height), static_cast<int>(n));
    }
  }
}

TEST_F(VideoCoderTest, KeyFramesFollowTheIntervalInTheRegistry) {
  // The compressor reads the spacing when it opens. The manager's codec
  // writes 8 and 1 first; a bare VideoCodecBase leaves the store as it is.
  ASSERT_TRUE(H264Codec::SetH264Setting(4, 4, 3));
  VideoCodecBase codec("X264");
  CodecParam param{2, 1, 24, 160, 120};
  ASSERT_TRUE(codec.InitCodec(&param));
  std::vector<int> keys;
  for (unsigned n = 0; n < 13; ++n) {
    std::vector<uint8_t> picture = Pattern(160, 120, n);
    std::vector<char> out(picture.size());
    int size = 0, key = 0;
    ASSERT_TRUE(codec.EncodeData(reinterpret_cast<char*>(picture.data()), static_cast<int>(picture.size()),
                                 out.data(), size, key));
    if (key) keys.push_back(static_cast<int>(n));
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 4, 8, 12}));
}

TEST_F(VideoCoderTest, WrongFramesAndPeerBytesAreRefusedInsideTheBuffer) {
  CCodecMgr sender, receiver;
  sender.SetVideoSize(1);
  receiver.SetVideoSize(1);
  ASSERT_EQ(sender.InitCodecV(), 1);
  ASSERT_EQ(receiver.InitCodecV(), 1);
  std::vector<uint8_t> picture = Pattern(176, 144, 0);
  std::vector<char> out(picture.size());
  int size = 0, key = 0;
  // A frame shorter or longer than the image size is not read.
  for (int len : {76031, 76033, 0, -1}) {
    EXPECT_EQ(sender.EncodeVideoData(reinterpret_cast<char*>(picture.data()), len, out.data(), &size, &key), 0)
        << len;
  }
  EXPECT_EQ(sender.EncodeVideoData(nullptr, 76032, out.data(), &size, &key), 0);
  EXPECT_EQ(sender.EncodeVideoData(reinterpret_cast<char*>(picture.data()), 76032, nullptr, &size, &key), 0);
  EXPECT_EQ(sender.EncodeVideoData(reinterpret_cast<char*>(picture.data()), 76032, out.data(), nullptr, &key), 0);

  const Coded first = EncodeFrame(sender, picture);
  ASSERT_TRUE(first.key);
  std::vector<uint8_t> decoded;
  size = 0;
  ASSERT_EQ(DecodeGuarded(receiver, first.bytes, decoded, size), 1);

  // A peer at a larger size: scaled into our frame, never past it.
  CCodecMgr bigger;
  bigger.SetVideoSize(4);
  ASSERT_EQ(bigger.InitCodecV(), 1);
  std::vector<uint8_t> large = Pattern(640, 480, 1);
  const Coded largeFrame = EncodeFrame(bigger, large);
  ASSERT_EQ(DecodeGuarded(receiver, largeFrame.bytes, decoded, size), 1);
  EXPECT_EQ(size, 76032);
  EXPECT_LE(BarError(decoded, 176, 144), 24);

  // Bytes that are no frame, and a frame cut short.
  const std::vector<std::vector<char>> junk = {
      {}, {0x00, 0x00, 0x00, 0x01, 0x65}, std::vector<char>(500, 0x7F),
      std::vector<char>(first.bytes.begin(), first.bytes.begin() + static_cast<long>(first.bytes.size() / 3))};
  for (const auto& packet : junk) {
    DecodeGuarded(receiver, packet, decoded, size);
  }
  EXPECT_EQ(receiver.DecodeVideoData(nullptr, 10, reinterpret_cast<char*>(decoded.data()), &size, 0), 0);
  std::vector<char> some(10);
  EXPECT_EQ(receiver.DecodeVideoData(some.data(), -1, reinterpret_cast<char*>(decoded.data()), &size, 0), 0);
}

TEST_F(VideoCoderTest, WithoutH264TheSessionGoesOnWithAudioAlone) {
  plat::media::SetH264Available(false);
  CCodecMgr mgr;
  mgr.SetVideoSize(1);
  EXPECT_EQ(mgr.InitCodecV(), 1);
  plat::media::SetH264Available(true);
  std::vector<uint8_t> picture = Pattern(176, 144, 0);
  std::vector<char> out(picture.size());
  int size = -7, key = -7;
  EXPECT_EQ(mgr.EncodeVideoData(reinterpret_cast<char*>(picture.data()), 76032, out.data(), &size, &key), 0);
  EXPECT_EQ(mgr.DecodeVideoData(out.data(), 100, reinterpret_cast<char*>(picture.data()), &size, 0), 0);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(key, -7);

  // Closing and reopening once it is there again brings video back.
  mgr.DestroyCodecV();
  EXPECT_EQ(mgr.InitCodecV(), 1);
  EXPECT_EQ(mgr.EncodeVideoData(reinterpret_cast<char*>(picture.data()), 76032, out.data(), &size, &key), 1);
}

TEST_F(VideoCoderTest, OnlyTheX264FourCCOpens) {
  CodecParam param{2, 1, 24, 176, 144};
  const struct {
    const char* fourcc;
    bool opens;
  } cases[] = {{"X264", true}, {"x264", true}, {"X264extra", true}, {"ZETV", false}, {"H264", false}, {"", false}};
  for (const auto& c : cases) {
    VideoCodecBase codec(c.fourcc);
    EXPECT_EQ(codec.InitCodec(&param), c.opens) << c.fourcc;
    EXPECT_EQ(codec.IsOpen(), c.opens) << c.fourcc;
  }
  // Frame formats the compressor cannot take: the codec stays closed.
  VideoCodecBase codec("X264");
  for (CodecParam bad : {CodecParam{2, 1, 32, 176, 144}, CodecParam{2, 1, 24, 175, 144}, CodecParam{2, 1, 24, 0, 0},
                         CodecParam{2, 1, 24, 4000, 3000}}) {
    EXPECT_FALSE(codec.InitCodec(&bad)) << bad.nBitCount << " " << bad.nWidth << "x" << bad.nHeight;
    EXPECT_FALSE(codec.IsOpen());
  }
}

}  // namespace
