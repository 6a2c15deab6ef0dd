// The codec manager next to the work it stands on, on the same frames in the
// same run: audio (one 20 ms stereo frame encoded and decoded) through
// CCodecMgr against the same libspeex calls made directly, and video (one
// test-pattern frame encoded and decoded) through CCodecMgr against the
// platform's H.264 coder called directly. Each ratio run alternates the two
// and reports raw / ours time as "ratio" (1 = as fast as the direct calls);
// the audio runs also report "realtime", seconds of sound per second of work.
#include <benchmark/benchmark.h>

#include <speex/speex.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "libs/avdevices/CodecMgr.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/registry/WinReg.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAudioFrames = 50;  // one second of sound
constexpr int kFrameSamples = 320;
constexpr double kFrameSeconds = 0.02;
constexpr int kVideoFrames = 16;

// The codec writes its settings to the registry store: keep them out of the
// user's own.
struct ScratchRegistry {
  ScratchRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "camvox-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    plat::SetRegistryRoot(dir + "/reg");
  }
  ~ScratchRegistry() {
    plat::SetRegistryRoot("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// A second of speech-like stereo: two tones, a little apart in each channel.
std::vector<std::vector<char>> AudioFrames() {
  std::vector<std::vector<char>> frames(kAudioFrames, std::vector<char>(kFrameSamples * 4));
  for (int f = 0; f < kAudioFrames; ++f) {
    for (int i = 0; i < kFrameSamples; ++i) {
      const double t = (f * kFrameSamples + i) / 16000.0;
      const int16_t l = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t) + 3000 * std::sin(2 * std::numbers::pi * 1300 * t));
      const int16_t r = static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * 440 * t) + 4000 * std::sin(2 * std::numbers::pi * 900 * t));
      std::memcpy(&frames[f][i * 4], &l, 2);
      std::memcpy(&frames[f][i * 4 + 2], &r, 2);
    }
  }
  return frames;
}

struct OursAudio {
  OursAudio() : coded(640), pcm(kFrameSamples * 4) {
    for (CCodecMgr* m : {&sender, &receiver}) {
      m->SetAudioCodec("SPEEXSTEREO", nullptr);
      if (m->InitCodecA(0) != 1) std::abort();
    }
  }
  void Frame(std::vector<char>& frame) {
    int len = 0, out = 0;
    if (sender.EncodeAudioData(frame.data(), static_cast<int>(frame.size()), coded.data(), &len) != 1) std::abort();
    if (receiver.DecodeAudioData(coded.data(), len, pcm.data(), &out) != 1) std::abort();
    benchmark::DoNotOptimize(pcm.data());
  }
  CCodecMgr sender, receiver;
  std::vector<char> coded, pcm;
};

// The same settings and steps, straight through libspeex.
struct RawAudio {
  RawAudio() : work(kFrameSamples * 2), coded(640), pcm(kFrameSamples * 4) {
    enc = speex_encoder_init(&speex_wb_mode);
    dec = speex_decoder_init(&speex_wb_mode);
    spx_int32_t v = 9;
    speex_encoder_ctl(enc, SPEEX_SET_QUALITY, &v);
    v = 3;
    speex_encoder_ctl(enc, SPEEX_SET_COMPLEXITY, &v);
    v = 16000;
    speex_encoder_ctl(enc, SPEEX_SET_SAMPLING_RATE, &v);
    speex_decoder_ctl(dec, SPEEX_SET_SAMPLING_RATE, &v);
    v = 1;
    speex_decoder_ctl(dec, SPEEX_SET_ENH, &v);
    speex_bits_init(&encBits);
    speex_bits_init(&decBits);
    stereo = speex_stereo_state_init();
  }
  ~RawAudio() {
    speex_encoder_destroy(enc);
    speex_decoder_destroy(dec);
    speex_bits_destroy(&encBits);
    speex_bits_destroy(&decBits);
    speex_stereo_state_destroy(stereo);
  }
  void Frame(std::vector<char>& frame) {
    for (int i = 0; i < kFrameSamples * 2; ++i) {
      int16_t s;
      std::memcpy(&s, &frame[i * 2], 2);
      work[i] = s;
    }
    speex_bits_reset(&encBits);
    speex_encode_stereo(work.data(), kFrameSamples, &encBits);
    speex_encode(enc, work.data(), &encBits);
    const int len = speex_bits_write(&encBits, coded.data(), 640);
    speex_bits_read_from(&decBits, coded.data(), std::min(len, 88));
    if (speex_decode(dec, &decBits, work.data()) != 0) std::abort();
    speex_stereo_state_reset(stereo);
    speex_decode_stereo(work.data(), kFrameSamples, stereo);
    for (int i = 0; i < kFrameSamples * 2; ++i) {
      const int16_t s = static_cast<int16_t>(std::floor(std::clamp(work[i], -32000.0f, 32000.0f) + 0.5f));
      std::memcpy(&pcm[i * 2], &s, 2);
    }
    benchmark::DoNotOptimize(pcm.data());
  }
  void* enc = nullptr;
  void* dec = nullptr;
  SpeexBits encBits, decBits;
  SpeexStereoState* stereo = nullptr;
  std::vector<float> work;
  std::vector<char> coded, pcm;
};

const int kSizes[][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};

std::vector<std::vector<uint8_t>> VideoFrames(int w, int h) {
  std::vector<std::vector<uint8_t>> frames(kVideoFrames, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3));
  for (int n = 0; n < kVideoFrames; ++n) plat::media::DrawTestPattern(frames[n].data(), w, h, static_cast<unsigned>(n));
  return frames;
}

struct OursVideo {
  explicit OursVideo(int index) {
    for (CCodecMgr* m : {&sender, &receiver}) {
      m->SetVideoSize(index);
      m->InitCodecV();
    }
    coded.resize(static_cast<size_t>(sender.GetImageBytes()));
    out.resize(coded.size());
  }
  void Frame(std::vector<uint8_t>& picture) {
    int size = 0, key = 0, decoded = 0;
    if (sender.EncodeVideoData(reinterpret_cast<char*>(picture.data()), static_cast<int>(picture.size()), coded.data(),
                               &size, &key) != 1 ||
        receiver.DecodeVideoData(coded.data(), size, out.data(), &decoded, 0) != 1) {
      std::abort();
    }
    benchmark::DoNotOptimize(out.data());
  }
  CCodecMgr sender, receiver;
  std::vector<char> coded, out;
};

// The platform coder with the settings the installed compressor gives it.
struct RawVideo {
  RawVideo(int w, int h) : out(static_cast<size_t>(w) * h * 3) {
    if (!enc.Open(w, h, 8, 1, 10, 2000) || !dec.Open(w, h)) std::abort();
  }
  void Frame(std::vector<uint8_t>& picture) {
    bool key = false;
    if (!enc.Encode(picture.data(), picture.size(), coded, key) ||
        !dec.Decode(coded.data(), coded.size(), out.data(), out.size())) {
      std::abort();
    }
    benchmark::DoNotOptimize(out.data());
  }
  plat::media::H264Encoder enc;
  plat::media::H264Decoder dec;
  std::vector<uint8_t> coded, out;
};

// Both on the same frames in alternation, each going first every other frame,
// so that machine noise and warm caches favour neither.
template <typename Ours, typename Raw, typename Frames>
void Alternate(benchmark::State& state, Ours& ours, Raw& raw, Frames& frames, double& oursS, double& rawS) {
  Clock::duration oursTime{}, rawTime{};
  size_t n = 0;
  for (auto _ : state) {
    auto& frame = frames[n % frames.size()];
    const bool oursFirst = n++ % 2 == 0;
    const auto t0 = Clock::now();
    oursFirst ? ours.Frame(frame) : raw.Frame(frame);
    const auto t1 = Clock::now();
    oursFirst ? raw.Frame(frame) : ours.Frame(frame);
    const auto t2 = Clock::now();
    oursTime += oursFirst ? t1 - t0 : t2 - t1;
    rawTime += oursFirst ? t2 - t1 : t1 - t0;
  }
  oursS = std::chrono::duration<double>(oursTime).count();
  rawS = std::chrono::duration<double>(rawTime).count();
  state.counters["ratio"] = rawS / oursS;
}

void BM_AudioRatio(benchmark::State& state) {
  auto frames = AudioFrames();
  OursAudio ours;
  RawAudio raw;
  double oursS = 0, rawS = 0;
  Alternate(state, ours, raw, frames, oursS, rawS);
  const double sound = static_cast<double>(state.iterations()) * kFrameSeconds;
  state.counters["realtime"] = sound / oursS;
  state.counters["raw_realtime"] = sound / rawS;
}
BENCHMARK(BM_AudioRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_VideoRatio(benchmark::State& state) {
  ScratchRegistry registry;
  const int index = static_cast<int>(state.range(0));
  const int w = kSizes[index][0], h = kSizes[index][1];
  auto frames = VideoFrames(w, h);
  OursVideo ours(index);
  RawVideo raw(w, h);
  double oursS = 0, rawS = 0;
  Alternate(state, ours, raw, frames, oursS, rawS);
  const double count = static_cast<double>(state.iterations());
  state.counters["ours_fps"] = count / oursS;
  state.counters["raw_fps"] = count / rawS;
}
BENCHMARK(BM_VideoRatio)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
