// libavcodec comes in with the first decoder, not with the program: this test
// program links the media library only, never libavcodec itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/media/LazyAvcodec.h"

namespace {

bool AvcodecInProcess() {
  const std::string name = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
  void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(LazyAvcodecTest, LoadedByTheFirstDecoderAndThenItDecodes) {
  constexpr int kW = 160, kH = 120;
  plat::media::H264Encoder enc;
  ASSERT_TRUE(enc.Open(kW, kH, 8, 1, 5, 2000));
  std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 3);
  plat::media::DrawTestPattern(picture.data(), kW, kH, 0);
  std::vector<uint8_t> packet;
  bool key = false;
  ASSERT_TRUE(enc.Encode(picture.data(), picture.size(), packet, key));
  ASSERT_TRUE(key);
  // Encoding needs no libavcodec.
  EXPECT_FALSE(AvcodecInProcess());

  plat::media::H264Decoder dec;
  ASSERT_TRUE(dec.Open(kW, kH));
  EXPECT_TRUE(AvcodecInProcess());
  EXPECT_TRUE(plat::media::avc::Loaded());
  std::vector<uint8_t> frame(dec.FrameBytes());
  ASSERT_TRUE(dec.Decode(packet.data(), packet.size(), frame.data(), frame.size()));
  // The pattern came through: the picture is not blank.
  EXPECT_NE(std::count(frame.begin(), frame.end(), frame[0]), static_cast<long>(frame.size()));
}

}  // namespace
