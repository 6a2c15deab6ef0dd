// Our encoder checked from the outside: frames it writes go through
// libavcodec's own iLBC decoder, called directly here, and what comes out is
// compared with what went in.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "avengine/devices/ilbc/IlbcDecoder.h"
#include "avengine/devices/ilbc/IlbcEncoder.h"

namespace mevo::ilbc {
namespace {

// 4 s of a synthetic voice: a 120 Hz pulse train through resonators at 700,
// 1200 and 2600 Hz, peak at -6 dBFS; then 0.5 s of silence.
constexpr int kRate = 8000;
constexpr int kVoiced = 4 * kRate;
constexpr int kTotal = kVoiced + kRate / 2;

std::vector<float> SyntheticVoice() {
  std::vector<double> x(kTotal, 0.0);
  for (int k = 0;; ++k) {
    const int n = static_cast<int>(std::lround(k * kRate / 120.0));
    if (n >= kVoiced) break;
    x[n] = 1.0;
  }
  const double formants[3][2] = {{700, 80}, {1200, 100}, {2600, 150}};
  for (const auto& f : formants) {
    const double r = std::exp(-M_PI * f[1] / kRate);
    const double c1 = 2 * r * std::cos(2 * M_PI * f[0] / kRate), c2 = -r * r;
    const double gain = 1 - c1 - c2;  // unit gain at 0 Hz
    double y1 = 0, y2 = 0;
    for (int n = 0; n < kTotal; ++n) {
      const double y = gain * x[n] + c1 * y1 + c2 * y2;
      y2 = y1;
      y1 = y;
      x[n] = y;
    }
  }
  double peak = 0;
  for (int n = 0; n < kVoiced; ++n) peak = std::max(peak, std::fabs(x[n]));
  std::vector<float> out(kTotal, 0.0f);
  for (int n = 0; n < kVoiced; ++n) out[n] = static_cast<float>(std::lround(x[n] / peak * 16384.0));
  return out;
}

// Scales the voiced part to a peak of -6 dBFS, whole samples; silence after.
std::vector<float> ToSamples(const std::vector<double>& x) {
  double peak = 0;
  for (int n = 0; n < kVoiced; ++n) peak = std::max(peak, std::fabs(x[n]));
  std::vector<float> out(kTotal, 0.0f);
  for (int n = 0; n < kVoiced; ++n) out[n] = static_cast<float>(std::lround(x[n] / peak * 16384.0));
  return out;
}

// A steady 440 Hz tone.
std::vector<float> Tone() {
  std::vector<double> x(kTotal, 0.0);
  for (int n = 0; n < kVoiced; ++n) x[n] = std::sin(2 * M_PI * 440.0 * n / kRate);
  return ToSamples(x);
}

// A sine sweeping from 200 to 3000 Hz over the voiced part.
std::vector<float> Chirp() {
  std::vector<double> x(kTotal, 0.0);
  const double f0 = 200, f1 = 3000, seconds = static_cast<double>(kVoiced) / kRate;
  for (int n = 0; n < kVoiced; ++n) {
    const double t = static_cast<double>(n) / kRate;
    x[n] = std::sin(2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds)));
  }
  return ToSamples(x);
}

// Speech-like: syllables of 250 ms with a rising and falling envelope, the
// pitch gliding between 100 and 160 Hz, through moving formants.
std::vector<float> SpeechLike() {
  std::vector<double> x(kTotal, 0.0);
  double phase = 0;
  for (int n = 0; n < kVoiced; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double pitch = 130 + 30 * std::sin(2 * M_PI * 0.7 * t);
    phase += pitch / kRate;
    if (phase >= 1) {
      phase -= 1;
      const double syllable = std::fmod(t, 0.25) / 0.25;
      x[n] = std::sin(M_PI * syllable) + 0.05;
    }
  }
  double y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  for (int n = 0; n < kTotal; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double f1 = 500 + 250 * std::sin(2 * M_PI * 2.0 * t);
    const double f2 = 1500 + 500 * std::sin(2 * M_PI * 1.3 * t);
    const double r1 = std::exp(-M_PI * 90 / kRate), r2 = std::exp(-M_PI * 120 / kRate);
    const double a1 = 2 * r1 * std::cos(2 * M_PI * f1 / kRate), b1 = -r1 * r1;
    const double a2 = 2 * r2 * std::cos(2 * M_PI * f2 / kRate), b2 = -r2 * r2;
    const double y = (1 - a1 - b1) * x[n] + a1 * y1 + b1 * y2;
    y2 = y1;
    y1 = y;
    const double z = y + a2 * z1 + b2 * z2;
    z2 = z1;
    z1 = z;
    x[n] = z;
  }
  return ToSamples(x);
}

// libavcodec's iLBC decoder, straight.
struct LibDecoder {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  explicit LibDecoder(int blockAlign) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
    if (!codec) return;
    ctx = avcodec_alloc_context3(codec);
    ctx->block_align = blockAlign;
    ctx->sample_rate = kRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  }
  ~LibDecoder() {
    avcodec_free_context(&ctx);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  // The samples of one frame; empty when the library made none.
  std::vector<int16_t> Decode(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out;
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->data = padded.data();
    packet->size = static_cast<int>(bytes.size());
    if (avcodec_send_packet(ctx, packet) < 0) return out;
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
      out.insert(out.end(), s, s + frame->nb_samples);
      av_frame_unref(frame);
    }
    return out;
  }
};

struct Measured {
  int lag;
  double snrDb;
  double worstFrameDb;  // largest |energy ratio| of a voiced frame, in dB
  double silenceDbfs;   // level of the silence after its first 60 ms
};

Measured CodeAndMeasure(int milliseconds, const std::vector<float>& voice) {
  const ModeInfo& mode = milliseconds == 30 ? kMode30 : kMode20;
  EncoderState state{};
  EXPECT_TRUE(EncoderInit(&state, milliseconds));
  LibDecoder lib(mode.frameBytes);
  EXPECT_NE(lib.ctx, nullptr);
  std::vector<double> decoded;
  for (int at = 0; at + mode.blockSamples <= kTotal; at += mode.blockSamples) {
    std::vector<uint8_t> frame(static_cast<size_t>(mode.frameBytes));
    EXPECT_EQ(EncodeFrame(&state, voice.data() + at, frame.data()), mode.frameBytes);
    const std::vector<int16_t> block = lib.Decode(frame);
    EXPECT_EQ(static_cast<int>(block.size()), mode.blockSamples) << "frame at " << at;
    for (int i = 0; i < mode.blockSamples; ++i) decoded.push_back(i < static_cast<int>(block.size()) ? block[i] : 0);
  }
  // Align by the lag of best correlation over the voiced part.
  Measured m{};
  double bestCorr = -1e300;
  for (int lag = 0; lag <= 80; ++lag) {
    double c = 0;
    for (int n = 0; n + lag < kVoiced; ++n) c += voice[n] * decoded[n + lag];
    if (c > bestCorr) {
      bestCorr = c;
      m.lag = lag;
    }
  }
  double signal = 0, noise = 0;
  for (int n = 0; n + m.lag < kVoiced; ++n) {
    const double e = decoded[n + m.lag] - voice[n];
    signal += voice[n] * voice[n];
    noise += e * e;
  }
  m.snrDb = 10 * std::log10(signal / noise);
  // The first frame is silent on purpose (it primes the decoder's LSF memory).
  for (int at = mode.blockSamples; at + mode.blockSamples + m.lag <= kVoiced; at += mode.blockSamples) {
    double ein = 0, eout = 0;
    for (int i = 0; i < mode.blockSamples; ++i) {
      ein += voice[at + i] * voice[at + i];
      eout += decoded[at + i + m.lag] * decoded[at + i + m.lag];
    }
    const double ratio = 10 * std::log10(eout / ein);
    if (std::getenv("ILBC_FRAMES")) std::printf("frame %d: %+.2f dB\n", at / mode.blockSamples, ratio);
    if (std::fabs(ratio) > std::fabs(m.worstFrameDb)) m.worstFrameDb = ratio;
  }
  double quiet = 0;
  int count = 0;
  for (int n = kVoiced + kRate * 60 / 1000; n < kTotal; ++n, ++count) quiet += decoded[n] * decoded[n];
  m.silenceDbfs = 10 * std::log10(quiet / count / (32768.0 * 32768.0) + 1e-30);
  std::printf("  %d ms: lag %d, SNR %.2f dB, worst voiced frame %+.2f dB, silence %.1f dBFS\n", milliseconds, m.lag,
              m.snrDb, m.worstFrameDb, m.silenceDbfs);
  return m;
}

// Each signal through both frame lengths. The floors sit a few dB under what
// the encoder reaches today (measured on the build machine, in brackets),
// so a real loss of quality fails. The first frame of a stream is silent on
// purpose and counts against the SNR.
TEST(IlbcCodecTest, SignalsThroughLibavcodecKeepTheirQuality) {
  struct Case {
    const char* what;
    std::vector<float> (*make)();
    int milliseconds;
    double snrFloorDb;
    double worstFrameDb;  // bound on any voiced frame's level change; 0: not checked (syllable onsets)
  };
  const Case cases[] = {
      {"synthetic voice", SyntheticVoice, 30, 12.0, 3.0},  // [14.8 dB]
      {"synthetic voice", SyntheticVoice, 20, 12.0, 3.0},  // [14.8 dB]
      {"speech-like", SpeechLike, 30, 12.0, 0},             // [14.7 dB]
      {"speech-like", SpeechLike, 20, 12.0, 0},             // [14.6 dB]
      {"tone", Tone, 30, 19.0, 2.0},                        // [21.7 dB]
      {"tone", Tone, 20, 21.0, 2.0},                        // [23.7 dB]
      {"chirp", Chirp, 30, 13.0, 2.0},                      // [16.2 dB]
      {"chirp", Chirp, 20, 13.5, 2.0},                      // [16.6 dB]
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.milliseconds) + " ms");
    std::printf("%s\n", c.what);
    const Measured m = CodeAndMeasure(c.milliseconds, c.make());
    EXPECT_GE(m.snrDb, c.snrFloorDb);
    if (c.worstFrameDb > 0) {
      EXPECT_LE(std::fabs(m.worstFrameDb), c.worstFrameDb);
    }
    EXPECT_LT(m.silenceDbfs, -50.0);
  }
}

// Loud input: full-scale noise and a full-scale square wave. The decoder keeps
// its residual in 16 bits and wraps what does not fit; a frame asking for
// more would burst. The decoded level stays at or below the input's.
TEST(IlbcCodecTest, FullScaleInputStaysInRange) {
  std::mt19937 rng(9);
  std::vector<float> noise(kRate), square(kRate);
  for (int n = 0; n < kRate; ++n) {
    noise[static_cast<size_t>(n)] = static_cast<float>(static_cast<int>(rng() % 65536u) - 32768);
    square[static_cast<size_t>(n)] = (n / 4) % 2 ? 32767.0f : -32768.0f;
  }
  for (const std::vector<float>* input : {&noise, &square}) {
    for (const ModeInfo* mode : {&kMode20, &kMode30}) {
      EncoderState state{};
      ASSERT_TRUE(EncoderInit(&state, mode->milliseconds));
      LibDecoder lib(mode->frameBytes);
      double ein = 0, eout = 0;
      for (int at = 0; at + mode->blockSamples <= kRate; at += mode->blockSamples) {
        std::vector<uint8_t> frame(static_cast<size_t>(mode->frameBytes));
        EncodeFrame(&state, input->data() + at, frame.data());
        const std::vector<int16_t> block = lib.Decode(frame);
        ASSERT_EQ(static_cast<int>(block.size()), mode->blockSamples);
        if (at == 0) continue;
        for (int i = 0; i < mode->blockSamples; ++i) {
          ein += (*input)[static_cast<size_t>(at + i)] * (*input)[static_cast<size_t>(at + i)];
          eout += static_cast<double>(block[static_cast<size_t>(i)]) * block[static_cast<size_t>(i)];
        }
      }
      const double db = 10 * std::log10(eout / ein);
      std::printf("%s, %d ms: output level %+.2f dB\n", input == &noise ? "noise" : "square", mode->milliseconds, db);
      EXPECT_LT(db, 1.0);
      EXPECT_GT(db, -10.0);
    }
  }
}

// What the receive buffer puts in for a lost frame decodes to silence on a
// fresh decoder, and random frames all decode to a whole block.
TEST(IlbcCodecTest, ZeroAndRandomFramesDecode) {
  std::mt19937 rng(11);
  for (const ModeInfo* mode : {&kMode20, &kMode30}) {
    SCOPED_TRACE(mode->milliseconds);
    IlbcDecoder decoder;
    ASSERT_TRUE(decoder.Open(mode->milliseconds));
    EXPECT_EQ(decoder.BlockSamples(), mode->blockSamples);
    EXPECT_EQ(decoder.FrameBytes(), mode->frameBytes);
    std::vector<uint8_t> frame(static_cast<size_t>(mode->frameBytes), 0);
    std::vector<float> out(static_cast<size_t>(mode->blockSamples), 1.0f);
    ASSERT_TRUE(decoder.Decode(frame.data(), frame.size(), out.data()));
    for (const float s : out) EXPECT_EQ(s, 0.0f);
    for (int round = 0; round < 1000; ++round) {
      for (auto& b : frame) b = static_cast<uint8_t>(rng());
      ASSERT_TRUE(decoder.Decode(frame.data(), frame.size(), out.data())) << round;
      for (const float s : out) ASSERT_TRUE(s >= -32768.0f && s <= 32767.0f);
    }
  }
}

// A short frame is read only as far as it goes (the sanitizer build watches
// the exact-size heap block) and decodes like the frame completed by zeros.
TEST(IlbcCodecTest, ShortFrameIsCompletedWithZeros) {
  std::mt19937 rng(5);
  std::vector<uint8_t> whole(50, 0);
  for (int i = 0; i < 20; ++i) whole[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
  auto shortFrame = std::make_unique<uint8_t[]>(20);
  std::memcpy(shortFrame.get(), whole.data(), 20);
  IlbcDecoder a, b;
  ASSERT_TRUE(a.Open(30));
  ASSERT_TRUE(b.Open(30));
  std::vector<float> fromShort(240), fromWhole(240);
  ASSERT_TRUE(a.Decode(shortFrame.get(), 20, fromShort.data()));
  ASSERT_TRUE(b.Decode(whole.data(), whole.size(), fromWhole.data()));
  EXPECT_EQ(fromShort, fromWhole);
  // Nothing at all is a frame of zeros.
  ASSERT_TRUE(a.Decode(nullptr, 0, fromShort.data()));
}

TEST(IlbcCodecTest, ClosedDecoderRefuses) {
  IlbcDecoder decoder;
  std::vector<uint8_t> frame(50, 0);
  std::vector<float> out(240, 3.0f);
  EXPECT_FALSE(decoder.Decode(frame.data(), frame.size(), out.data()));
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_FALSE(decoder.Open(25));
  EXPECT_FALSE(decoder.IsOpen());
}

// The encoder's frames are deterministic for a given input and state, and the
// first frame of a stream carries silence (see EncodeFrame).
TEST(IlbcCodecTest, FirstFrameIsSilentAndEncodingRepeats) {
  const std::vector<float> voice = SyntheticVoice();
  std::vector<uint8_t> first(50), again(50);
  EncoderState s1{}, s2{};
  ASSERT_TRUE(EncoderInit(&s1, 30));
  ASSERT_TRUE(EncoderInit(&s2, 30));
  FrameParams p;
  EncodeFrame(&s1, voice.data(), first.data(), &p);
  for (int i = 0; i < kMode30.stateLength; ++i) EXPECT_EQ(StateLevel(p.scale, p.state[i]), 0);
  EncodeFrame(&s2, voice.data(), again.data());
  EXPECT_EQ(first, again);
  EXPECT_EQ(EncodeFrame(&s1, voice.data() + 240, first.data()), 50);
  EXPECT_EQ(EncodeFrame(&s2, voice.data() + 240, again.data()), 50);
  EXPECT_EQ(first, again);
  EncoderState none{};
  EXPECT_EQ(EncodeFrame(&none, voice.data(), first.data()), 0);
  EXPECT_FALSE(EncoderInit(&none, 40));
}

}  // namespace
}  // namespace mevo::ilbc
