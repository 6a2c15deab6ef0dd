// Audio through the codec manager: tones in, packets out, tones back; and the
// packets a peer may send that must not decode into old or foreign memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/avdevices/CodecMgr.h"

namespace {

constexpr int kFrameBytes = 1280;  // 320 stereo samples of 16 bits
constexpr int kSamplesPerChannel = 320;
constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;

// Interleaved left/right 16-bit little-endian samples, frame `index` of a
// continuous signal.
template <typename Signal>
std::vector<char> StereoFrame(int index, Signal signal) {
  std::vector<char> out(kFrameBytes);
  for (int i = 0; i < kSamplesPerChannel; ++i) {
    const int16_t s = signal(index * kSamplesPerChannel + i);
    for (int ch = 0; ch < 2; ++ch) {
      out[(i * 2 + ch) * 2] = static_cast<char>(s & 0xFF);
      out[(i * 2 + ch) * 2 + 1] = static_cast<char>((s >> 8) & 0xFF);
    }
  }
  return out;
}

int16_t Tone1k(int n) { return static_cast<int16_t>(std::lround(12000 * std::sin(2 * kPi * 1000 * n / kRate))); }
// Full-scale square wave of 1 kHz: eight samples up, eight down.
int16_t Square1k(int n) { return (n / 8) % 2 == 0 ? 32767 : -32768; }

std::vector<int> Channel(const std::vector<char>& pcm, int ch) {
  std::vector<int> out;
  for (size_t i = static_cast<size_t>(ch) * 2; i + 1 < pcm.size(); i += 4) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) | (static_cast<uint8_t>(pcm[i + 1]) << 8)));
  }
  return out;
}

// The lag from 4 to 60 samples at which the signal best matches itself.
int Period(const std::vector<int>& s) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = 4; lag <= 60; ++lag) {
    double score = 0;
    for (size_t i = 0; i + lag < s.size(); ++i) score += static_cast<double>(s[i]) * s[i + lag];
    score /= static_cast<double>(s.size() - lag);
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

class AudioCoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr.SetAudioCodec("SPEEXSTEREO", nullptr);
    ASSERT_EQ(mgr.InitCodecA(0), 1);
    peer.SetAudioCodec("SPEEXSTEREO", nullptr);
    ASSERT_EQ(peer.InitCodecA(0), 1);
  }

  std::vector<char> Encode(const std::vector<char>& pcm) {
    std::vector<char> out(640);
    int len = -1;
    EXPECT_EQ(mgr.EncodeAudioData(const_cast<char*>(pcm.data()), static_cast<int>(pcm.size()), out.data(), &len), 1);
    out.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return out;
  }

  CCodecMgr mgr;   // the sender
  CCodecMgr peer;  // the receiver
};

TEST_F(AudioCoderTest, ToneCodesToFixedPacketsAndComesBackWithItsPeriod) {
  EXPECT_EQ(mgr.GetAudioFrameBytes(), kFrameBytes);
  EXPECT_EQ(mgr.GetAudioQuality(), 9);
  std::vector<char> pcm(kFrameBytes);
  for (int f = 0; f < 10; ++f) {
    const std::vector<char> packet = Encode(StereoFrame(f, Tone1k));
    ASSERT_EQ(packet.size(), 88u) << "frame " << f;
    std::fill(pcm.begin(), pcm.end(), 0);
    int len = 0;
    ASSERT_EQ(peer.DecodeAudioData(const_cast<char*>(packet.data()), 88, pcm.data(), &len), 1) << f;
    ASSERT_EQ(len, kFrameBytes);
  }
  // After the coder has settled, both channels carry the 16-sample period
  // with most of the tone's energy.
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<int> s = Channel(pcm, ch);
    ASSERT_EQ(s.size(), static_cast<size_t>(kSamplesPerChannel));
    EXPECT_EQ(Period(s), 16) << "channel " << ch;
    double energy = 0;
    for (int v : s) energy += static_cast<double>(v) * v;
    const double rms = std::sqrt(energy / static_cast<double>(s.size()));
    EXPECT_GT(rms, 12000 / std::sqrt(2.0) * 0.5) << "channel " << ch;
    EXPECT_LT(rms, 12000 / std::sqrt(2.0) * 1.5) << "channel " << ch;
  }
}

TEST_F(AudioCoderTest, FramesOfAnotherLengthOrWithoutBuffersAreRefused) {
  std::vector<char> pcm = StereoFrame(0, Tone1k);
  pcm.push_back(0);
  std::vector<char> out(640);
  const struct {
    int len;
    bool nullIn, nullOut, nullLen;
  } cases[] = {{1279, false, false, false}, {1281, false, false, false}, {0, false, false, false},
               {-1280, false, false, false}, {1280, true, false, false}, {1280, false, true, false},
               {1280, false, false, true}};
  for (const auto& c : cases) {
    int len = -7;
    EXPECT_EQ(mgr.EncodeAudioData(c.nullIn ? nullptr : pcm.data(), c.len, c.nullOut ? nullptr : out.data(),
                                  c.nullLen ? nullptr : &len),
              0)
        << c.len;
    if (!c.nullLen) {
      EXPECT_EQ(len, -7) << c.len;
    }
  }
}

TEST_F(AudioCoderTest, FullScaleSquareStaysWithinTheLimit) {
  int loudest = 0;
  for (int f = 0; f < 12; ++f) {
    const std::vector<char> packet = Encode(StereoFrame(f, Square1k));
    std::vector<char> pcm(kFrameBytes);
    int len = 0;
    ASSERT_EQ(peer.DecodeAudioData(const_cast<char*>(packet.data()), static_cast<int>(packet.size()), pcm.data(),
                                   &len),
              1);
    for (int ch = 0; ch < 2; ++ch) {
      for (int v : Channel(pcm, ch)) {
        ASSERT_LE(v, 32000);
        ASSERT_GE(v, -32000);
        loudest = std::max(loudest, std::abs(v));
      }
    }
  }
  // The coder overshoots the square's edges: the ceiling is reached.
  EXPECT_EQ(loudest, 32000);
}

TEST_F(AudioCoderTest, ShortPacketIsReadOnlyAsFarAsItGoes) {
  std::vector<char> packet;
  for (int f = 0; f < 3; ++f) packet = Encode(StereoFrame(f, Tone1k));
  ASSERT_EQ(packet.size(), 88u);
  // The same 40 bytes, followed once by the rest of the packet and once by
  // other bytes: with len 40 the decoder must not see the difference. The
  // exact-size copy lets the address sanitizer see any read beyond it.
  std::unique_ptr<char[]> exact(new char[40]);
  std::memcpy(exact.get(), packet.data(), 40);
  std::vector<char> followedByRest = packet;
  std::vector<char> followedByOther = packet;
  for (size_t i = 40; i < followedByOther.size(); ++i) followedByOther[i] = static_cast<char>(i * 37);

  std::vector<std::vector<char>> results;
  std::vector<int> codes;
  for (char* input : {exact.get(), followedByRest.data(), followedByOther.data()}) {
    CCodecMgr receiver;
    receiver.SetAudioCodec("SPEEXSTEREO", nullptr);
    ASSERT_EQ(receiver.InitCodecA(0), 1);
    std::vector<char> pcm(kFrameBytes, 0);
    int len = 0;
    codes.push_back(receiver.DecodeAudioData(input, 40, pcm.data(), &len));
    results.push_back(pcm);
  }
  EXPECT_EQ(codes[0], codes[1]);
  EXPECT_EQ(codes[0], codes[2]);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

TEST_F(AudioCoderTest, PacketsThatDoNotDecodeLeaveTheOutputAlone) {
  // A good frame first, so that the coder's work area holds sound.
  const std::vector<char> good = Encode(StereoFrame(0, Tone1k));
  std::vector<char> pcm(kFrameBytes);
  int len = 0;
  ASSERT_EQ(peer.DecodeAudioData(const_cast<char*>(good.data()), static_cast<int>(good.size()), pcm.data(), &len), 1);

  // First bit 0 (narrow-band layer), then the 4-bit mode: 9 to 12 are no
  // mode at all (a corrupt stream), 15 ends the stream.
  const struct {
    const char* what;
    std::vector<char> bytes;
  } cases[] = {
      {"mode 9", {0x48, 0x00, 0x00, 0x00}},
      {"mode 12", {0x60, 0x11, 0x22, 0x33}},
      {"terminator", {0x78, 0x00}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    std::vector<char> out(kFrameBytes, 0x5A);
    int outLen = -7;
    std::vector<char> in = c.bytes;
    in.push_back(0);  // a valid address even for the empty packet
    EXPECT_EQ(peer.DecodeAudioData(in.data(), static_cast<int>(c.bytes.size()), out.data(), &outLen), 0) << c.what;
    EXPECT_EQ(outLen, -7) << c.what;
    EXPECT_EQ(out, std::vector<char>(kFrameBytes, 0x5A)) << c.what;
  }
  // Good frames decode again afterwards.
  ASSERT_EQ(peer.DecodeAudioData(const_cast<char*>(good.data()), static_cast<int>(good.size()), pcm.data(), &len), 1);
  EXPECT_EQ(len, kFrameBytes);
}

TEST(AudioCoderStateTest, NothingCodesWithoutAnOpenStereoCoder) {
  std::vector<char> pcm(kFrameBytes), out(kFrameBytes);
  int len = 0;
  {
    CCodecMgr mgr;  // never opened
    mgr.SetAudioCodec("SPEEXSTEREO", nullptr);
    EXPECT_EQ(mgr.EncodeAudioData(pcm.data(), kFrameBytes, out.data(), &len), 0);
    EXPECT_EQ(mgr.DecodeAudioData(pcm.data(), 88, out.data(), &len), 0);
  }
  {
    // The narrow-band name keeps its frame size but opens no coder.
    CCodecMgr mgr;
    mgr.SetAudioCodec("SPEEX", nullptr);
    EXPECT_EQ(mgr.InitCodecA(0), 0);
    EXPECT_EQ(mgr.GetAudioFrameBytes(), 960);
    EXPECT_EQ(mgr.GetAudioQuality(), 5);
    EXPECT_EQ(mgr.EncodeAudioData(pcm.data(), 960, out.data(), &len), 0);
    EXPECT_EQ(mgr.DecodeAudioData(pcm.data(), 60, out.data(), &len), 0);
  }
  {
    // Closed after use; opened again, it codes as before.
    CCodecMgr mgr;
    mgr.SetAudioCodec("SPEEXSTEREO", nullptr);
    ASSERT_EQ(mgr.InitCodecA(0), 1);
    mgr.DestroyCodecA();
    EXPECT_EQ(mgr.EncodeAudioData(pcm.data(), kFrameBytes, out.data(), &len), 0);
    ASSERT_EQ(mgr.InitCodecA(0), 1);
    ASSERT_EQ(mgr.InitCodecA(0), 1);  // twice in a row: the first states are released
    EXPECT_EQ(mgr.EncodeAudioData(pcm.data(), kFrameBytes, out.data(), &len), 1);
    EXPECT_EQ(len, 88);
  }
}

}  // namespace
