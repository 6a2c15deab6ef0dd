// Each video effect over a 640 × 480 frame, beside the plain copy every
// effect's base makes, timed in the same run: counter "vs_copy" is the
// effect's time per frame over the copy's, "ms" its time per frame. A call
// or room sends at most 25 frames a second, so every effect must stay well
// inside 40 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "plugins/mediaplayer/ImageEffects.h"

namespace {

constexpr int kW = 640, kH = 480;

std::vector<RGBX> Source() {
  std::vector<RGBX> f(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      RGBX& p = f[static_cast<size_t>(y) * kW + x];
      p.red = static_cast<BYTE>(x * 255 / kW);
      p.green = static_cast<BYTE>(y * 255 / kH);
      p.blue = static_cast<BYTE>((x + y) & 0xFF);
    }
  return f;
}

// Nanoseconds a frame for `effect`, the output refilled each time as the
// device library does.
double NsPerFrame(IAVIOVideoProcessorBase& effect, std::vector<RGBX>& src, std::vector<RGBX>& dst, int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    std::fill(dst.begin(), dst.end(), RGBX{0xFF, 0xFF, 0xFF, 0xFF});
    effect.ProcessPixels(src.data(), CSize(kW, kH), dst.data(), CSize(kW, kH));
    benchmark::DoNotOptimize(dst.data());
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / frames;
}

void Effect(benchmark::State& state, std::function<std::unique_ptr<IAVIOVideoProcessorBase>()> make) {
  auto src = Source();
  std::vector<RGBX> dst(src.size());
  auto effect = make();
  IAVIOVideoProcessorBase copy(nullptr, 0);
  double effectNs = 0, copyNs = 0;
  long frames = 0;
  for (auto _ : state) {
    effectNs += NsPerFrame(*effect, src, dst, 1);
    copyNs += NsPerFrame(copy, src, dst, 1);
    ++frames;
  }
  state.counters["ms"] = effectNs / frames / 1e6;
  state.counters["vs_copy"] = copyNs > 0 ? effectNs / copyNs : 0;
}

BENCHMARK_CAPTURE(Effect, copy, [] { return std::make_unique<IAVIOVideoProcessorBase>(nullptr, 0); });
BENCHMARK_CAPTURE(Effect, gray, [] { return std::make_unique<CImageGrayer>(nullptr); });
BENCHMARK_CAPTURE(Effect, blur5, [] { return std::make_unique<CImageBlurrer>(nullptr, 5); });
BENCHMARK_CAPTURE(Effect, sharpen5, [] { return std::make_unique<CImageSharpener>(nullptr, 5); });
BENCHMARK_CAPTURE(Effect, negative, [] { return std::make_unique<CImageNegator>(nullptr); });
BENCHMARK_CAPTURE(Effect, mirror, [] { return std::make_unique<CImageFlipper>(nullptr, 1, 0); });
BENCHMARK_CAPTURE(Effect, emboss3, [] { return std::make_unique<CImageEmboss>(nullptr, 3); });
BENCHMARK_CAPTURE(Effect, cone60, [] { return std::make_unique<CImageConeSunken>(nullptr, 60); });

}  // namespace
