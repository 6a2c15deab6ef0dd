// The device manager's audio path on the same frames as libspeex called
// directly, in the same run: InputAudioData through one encode to two
// endpoints' SendAudioData, and an endpoint's OnReceiverAudioData through the
// decoder to the playback queue. Each run alternates ours and the bare calls
// and reports "ratio" (bare time / our time; 1 = as fast as the bare calls)
// and "frames_per_s" of our path. Live audio comes as 20 ms frames, 50 a
// second, so the path must keep up with at least that.
#include <benchmark/benchmark.h>

#include <speex/speex.h>
#include <speex/speex_stereo.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 50;
constexpr int kFrameSamples = 320;

// The manager's timers need the window kit's application.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "audio_path_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
}

struct Scratch {
  Scratch() {
    EnsureApplication();
    std::string pattern = (std::filesystem::temp_directory_path() / "camvox-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    plat::SetRegistryRoot(dir + "/reg");
    plat::media::SetSoundBackend("null");
  }
  ~Scratch() {
    plat::SetRegistryRoot("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

std::vector<std::vector<char>> Frames() {
  std::vector<std::vector<char>> frames(kFrames, std::vector<char>(kFrameSamples * 4));
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < kFrameSamples; ++i) {
      const double t = (f * kFrameSamples + i) / 16000.0;
      const auto l = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * t));
      const auto r = static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * 900 * t));
      std::memcpy(&frames[f][i * 4], &l, 2);
      std::memcpy(&frames[f][i * 4 + 2], &r, 2);
    }
  }
  return frames;
}

class Endpoint : public IAVIOCustomBase {
 public:
  explicit Endpoint(unsigned id) : IAVIOCustomBase(id) {
    SetAudioCodec("SPEEXSTEREO", nullptr);
    InitCodec(9);
  }
  ~Endpoint() override {
    if (CAVIODevManager* m = GetAVIODevManager()) m->unRegisterAVIOCustom(GetID());
    DestroyCodec();
  }
  int SendAudioData(unsigned int& sent, unsigned char, char* data, unsigned int len) override {
    benchmark::DoNotOptimize(data);
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
};

// Bare libspeex with the coder's settings: encode, or decode, one frame.
struct Bare {
  Bare() : work(kFrameSamples * 2), coded(640), pcm(kFrameSamples * 4) {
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
  ~Bare() {
    speex_encoder_destroy(enc);
    speex_decoder_destroy(dec);
    speex_bits_destroy(&encBits);
    speex_bits_destroy(&decBits);
    speex_stereo_state_destroy(stereo);
  }
  int Encode(const std::vector<char>& frame, char* out) {
    for (int i = 0; i < kFrameSamples * 2; ++i) {
      int16_t s;
      std::memcpy(&s, &frame[i * 2], 2);
      work[i] = s;
    }
    speex_bits_reset(&encBits);
    speex_encode_stereo(work.data(), kFrameSamples, &encBits);
    speex_encode(enc, work.data(), &encBits);
    return speex_bits_write(&encBits, out, 640);
  }
  void Decode(char* data, int len) {
    speex_bits_read_from(&decBits, data, len);
    if (speex_decode(dec, &decBits, work.data()) != 0) std::abort();
    speex_stereo_state_reset(stereo);
    speex_decode_stereo(work.data(), kFrameSamples, stereo);
    for (int i = 0; i < kFrameSamples * 2; ++i) {
      const auto s = static_cast<int16_t>(std::floor(std::clamp(work[i], -32000.0f, 32000.0f) + 0.5f));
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

void Report(benchmark::State& state, Clock::duration ours, Clock::duration bare, size_t n) {
  const double oursS = std::chrono::duration<double>(ours).count();
  const double bareS = std::chrono::duration<double>(bare).count();
  state.counters["ratio"] = oursS > 0 ? bareS / oursS : 0;
  state.counters["frames_per_s"] = oursS > 0 ? static_cast<double>(n) / oursS : 0;
}

void BM_EncodeToTwoEndpoints(benchmark::State& state) {
  Scratch scratch;
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetAudioCodec("SPEEXSTEREO", nullptr);
  {
    Endpoint a(1), b(2);
    m.RegisterAVIOCustom(1, &a, 9, 0, 1);
    m.RegisterAVIOCustom(2, &b, 9, 0, 1);
    auto frames = Frames();
    Bare bare;
    Clock::duration oursTime{}, bareTime{};
    size_t n = 0;
    for (auto _ : state) {
      auto& frame = frames[n % frames.size()];
      const auto t0 = Clock::now();
      m.InputAudioData(1, frame.data(), static_cast<int>(frame.size()));
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(bare.Encode(frame, bare.coded.data()));
      const auto t2 = Clock::now();
      oursTime += t1 - t0;
      bareTime += t2 - t1;
      ++n;
    }
    Report(state, oursTime, bareTime, n);
    m.unRegisterAVIOCustom(2);
    m.unRegisterAVIOCustom(1);
  }
  CAVIODevManager::Release();
}
BENCHMARK(BM_EncodeToTwoEndpoints)->Iterations(3000);

void BM_DecodeToThePlaybackQueue(benchmark::State& state) {
  Scratch scratch;
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetAudioCodec("SPEEXSTEREO", nullptr);
  {
    Endpoint a(1);
    m.RegisterAVIOCustom(1, &a, 9, 0, 1);
    auto frames = Frames();
    Bare bare;
    std::vector<std::vector<char>> packets;
    for (auto& f : frames) {
      std::vector<char> p(640);
      p.resize(static_cast<size_t>(bare.Encode(f, p.data())));
      packets.push_back(std::move(p));
    }
    Clock::duration oursTime{}, bareTime{};
    size_t n = 0;
    for (auto _ : state) {
      auto& p = packets[n % packets.size()];
      const auto t0 = Clock::now();
      a.OnReceiverAudioData(9, static_cast<unsigned>(p.size()), 0, p.data(), static_cast<unsigned>(p.size()), 1);
      const auto t1 = Clock::now();
      bare.Decode(p.data(), static_cast<int>(p.size()));
      const auto t2 = Clock::now();
      oursTime += t1 - t0;
      bareTime += t2 - t1;
      ++n;
    }
    Report(state, oursTime, bareTime, n);
    m.unRegisterAVIOCustom(1);
  }
  CAVIODevManager::Release();
}
BENCHMARK(BM_DecodeToThePlaybackQueue)->Iterations(3000);

}  // namespace
