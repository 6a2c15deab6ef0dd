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
#include "bench/RawXvid.h"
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

using bench_support::Raw;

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
  for (auto _ : state) {
    raw.Frame(frames[n++ % kFrames]);
    benchmark::DoNotOptimize(raw.out.data());
  }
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
