// A video frame's trip through the video codec: encode and decode of 24-bit
// BGR frames (rows bottom-up), ours (CCodecXvid through the XVID compressor)
// next to the same work done by calling libxvidcore directly with the same
// settings, BGR in and out, on the same test-pattern frames. The combined
// runs report frames per second of both and raw / ours time as "ratio"
// (1 = as fast as the direct calls).
#include <benchmark/benchmark.h>
#include <xvid.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "avengine/devices/CodecXvid.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/Xvid.h"

namespace {

constexpr int kFrames = 16;

std::vector<std::vector<uint8_t>> PatternFrames(int w, int h) {
  std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3));
  for (int n = 0; n < kFrames; ++n) plat::media::DrawTestPattern(frames[n].data(), w, h, static_cast<unsigned>(n));
  return frames;
}

// Format 0 is 160 × 120, format 1 320 × 240.
struct Ours {
  explicit Ours(uint32_t index) {
    if (enc.SelectFormat(index) != 0 || dec.SelectFormat(index) != 0 || enc.InitEncoder() != 0 ||
        dec.InitDecoder() != 0) {
      std::abort();
    }
    coded.resize(static_cast<size_t>(enc.GetEncodedFrameSize()));
    out.resize(static_cast<size_t>(dec.GetRawFrameSize()));
  }
  void Frame(const std::vector<uint8_t>& picture) {
    int length = 0, key = 0, outLength = 0;
    if (enc.Encode(picture.data(), static_cast<int>(picture.size()), coded.data(), &length, &key) != 1) std::abort();
    if (dec.Decode(coded.data(), length, out.data(), &outLength) != 1) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  mevo::CCodecXvid enc, dec;
  std::vector<uint8_t> coded, out;
};

// The compressor's settings, straight through the library.
struct Raw {
  Raw(int w, int h)
      : width(w), height(h), coded(static_cast<size_t>(w) * h * 6 + 65536), out(static_cast<size_t>(w) * h * 3) {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_plugin_single_t rate;
    std::memset(&rate, 0, sizeof rate);
    rate.version = XVID_VERSION;
    rate.bitrate = plat::media::kXvidBitrate;
    xvid_enc_plugin_t plugin{xvid_plugin_single, &rate};
    xvid_enc_create_t create;
    std::memset(&create, 0, sizeof create);
    create.version = XVID_VERSION;
    create.profile = XVID_PROFILE_S_L3;
    create.width = w;
    create.height = h;
    create.num_plugins = 1;
    create.plugins = &plugin;
    create.fincr = 1;
    create.fbase = plat::media::kXvidFpsBase;
    create.max_key_interval = plat::media::kXvidMaxKeyInterval;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0) std::abort();
    enc = create.handle;
    xvid_dec_create_t dc;
    std::memset(&dc, 0, sizeof dc);
    dc.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &dc, nullptr) < 0) std::abort();
    dec = dc.handle;
  }
  ~Raw() {
    xvid_encore(enc, XVID_ENC_DESTROY, nullptr, nullptr);
    xvid_decore(dec, XVID_DEC_DESTROY, nullptr, nullptr);
  }
  void Frame(const std::vector<uint8_t>& picture) {
    xvid_enc_frame_t f;
    std::memset(&f, 0, sizeof f);
    f.version = XVID_VERSION;
    f.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
    f.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8;
    f.input.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
    f.input.plane[0] = const_cast<uint8_t*>(picture.data());
    f.input.stride[0] = width * 3;
    f.bitstream = coded.data();
    f.length = static_cast<int>(coded.size());
    const int bytes = xvid_encore(enc, XVID_ENC_ENCODE, &f, nullptr);
    if (bytes <= 0) std::abort();
    uint8_t* at = coded.data();
    int left = bytes;
    while (left > 0) {
      xvid_dec_frame_t d;
      std::memset(&d, 0, sizeof d);
      d.version = XVID_VERSION;
      d.general = XVID_LOWDELAY;
      d.bitstream = at;
      d.length = left;
      d.output.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
      d.output.plane[0] = out.data();
      d.output.stride[0] = width * 3;
      xvid_dec_stats_t stats;
      std::memset(&stats, 0, sizeof stats);
      stats.version = XVID_VERSION;
      const int used = xvid_decore(dec, XVID_DEC_DECODE, &d, &stats);
      if (used <= 0) std::abort();
      if (stats.type > 0) break;
      at += used;
      left -= used;
    }
    benchmark::DoNotOptimize(out.data());
  }
  const int width, height;
  void* enc = nullptr;
  void* dec = nullptr;
  std::vector<uint8_t> coded, out;
};

void Sizes(benchmark::internal::Benchmark* b) { b->Args({0, 160, 120})->Args({1, 320, 240}); }

void BM_OursEncodeDecode(benchmark::State& state) {
  const auto frames = PatternFrames(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  Ours ours(static_cast<uint32_t>(state.range(0)));
  size_t n = 0;
  for (auto _ : state) ours.Frame(frames[n++ % kFrames]);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OursEncodeDecode)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_RawEncodeDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const auto frames = PatternFrames(w, h);
  Raw raw(w, h);
  size_t n = 0;
  for (auto _ : state) raw.Frame(frames[n++ % kFrames]);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawEncodeDecode)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Both on the same frames in alternation, so machine noise hits both alike.
void BM_EncodeDecodeRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const auto frames = PatternFrames(w, h);
  Ours ours(static_cast<uint32_t>(state.range(0)));
  Raw raw(w, h);
  Clock::duration oursTime{}, rawTime{};
  size_t n = 0;
  for (auto _ : state) {
    // Each goes first every other frame, so neither gains from the other's
    // warm caches.
    const auto& picture = frames[n % kFrames];
    const bool oursFirst = n++ % 2 == 0;
    const auto t0 = Clock::now();
    oursFirst ? ours.Frame(picture) : raw.Frame(picture);
    const auto t1 = Clock::now();
    oursFirst ? raw.Frame(picture) : ours.Frame(picture);
    const auto t2 = Clock::now();
    oursTime += oursFirst ? t1 - t0 : t2 - t1;
    rawTime += oursFirst ? t2 - t1 : t1 - t0;
  }
  const double oursS = std::chrono::duration<double>(oursTime).count();
  const double rawS = std::chrono::duration<double>(rawTime).count();
  const double count = static_cast<double>(state.iterations());
  state.counters["ours_fps"] = count / oursS;
  state.counters["raw_fps"] = count / rawS;
  state.counters["ratio"] = rawS / oursS;
}
BENCHMARK(BM_EncodeDecodeRatio)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
