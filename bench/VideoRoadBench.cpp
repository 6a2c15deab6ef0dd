// The video road through the pipeline on one machine: test-pattern pictures
// into an Xvid encode sender, each packet handed over in memory to a video
// decode-play, through its receive buffer and decoder to the video play
// device painting on a window-less painter, one picture every 25 ms so every
// frame is painted (the receive buffer hands over one frame per 20 ms).
// Next to it, on the same ticks, the raw libxvidcore encode and decode of the
// same pictures. Reports process CPU time per frame (all threads) of both,
// their ratio (raw / pipeline; target at least 0.8), the pipeline's frames
// per CPU second (target at least 250 at 320 x 240), and the pipeline
// threads' wakes per frame with the price of one wake here, after 1 ms and
// after a frame gap of sleep (on a virtual machine the longer sleep costs
// several times more, and the receive thread sleeps that long every frame).
// The harness's pacing sleeps and its wait for the last pictures are not the
// pipeline's and are taken out.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/VDecodePlay.h"
#include "bench/RawXvid.h"
#include "bench/RoadClock.h"
#include "platform/media/CameraPattern.h"

namespace {

constexpr int kFrames = 120;
constexpr auto kPictureGap = std::chrono::milliseconds(25);

using bench_support::ProcessCpuSeconds;
using bench_support::ThreadCpuSeconds;

// The channel's painter without a window: composes nothing, counts pictures.
class CountingShow : public mevo::ChannelAVShow {
 public:
  CountingShow(int width, int height) : ChannelAVShow(nullptr, width, height, nullptr, 1) {}
  void ShowVideoFrame(const void* bits, int byteCount) override {
    ChannelAVShow::ShowVideoFrame(bits, byteCount);
    ++frames;
  }
  std::atomic<int> frames{0};
};

mevo::CDecodePlay* g_play = nullptr;

// The in-memory hop: what the session layer would send and receive.
void Hop(int, int, const char* data, int length) {
  uint8_t datagram[2048];
  if (length <= 0 || length > static_cast<int>(sizeof datagram)) return;
  std::copy(data, data + length, datagram);
  g_play->OnReceivedData(datagram, length);
}

// Args: size flag, width, height.
void BM_VideoRoadAgainstRawCodec(benchmark::State& state) {
  const int flag = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  std::vector<std::vector<uint8_t>> pictures(kFrames, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3));
  for (int n = 0; n < kFrames; ++n) plat::media::DrawTestPattern(pictures[n].data(), width, height, static_cast<unsigned>(n));
  const mevo::AVIOMediaDesc desc{3, 2, 1, static_cast<uint8_t>(flag)};

  double pipelineCpu = 0;
  double rawCpu = 0;
  long wakes = 0;
  int shown = 0;
  for (auto _ : state) {
    CountingShow show(width, height);
    g_play = mevo::AVIOCreateDecodePlay(3, 2, 1, flag, &show);
    if (g_play == nullptr) {
      state.SkipWithError("no video decode-play");
      return;
    }
    bench_support::Raw raw(width, height);
    mevo::CEncodeSender::SetProcessSendCallback(&Hop);
    {
      mevo::CEncodeSender sender(&desc);
      if (sender.Init(&desc) != 0) {
        state.SkipWithError("no video encoder");
        return;
      }
      // Each picture goes through the pipeline and, beside it on the same
      // tick, through the raw codec, so both meet the same machine and clock:
      // the raw work is taken out of the process's time afterwards.
      const double cpu0 = ProcessCpuSeconds();
      const long wakes0 = bench_support::Wakes();
      double rawHere = 0;
      bench_support::HarnessWaits harness;
      auto next = std::chrono::steady_clock::now();
      // Whichever encodes second finds the codec's code and tables in the
      // cache the first one brought in; after the pacing sleep the first
      // meets them cold. The two take turns going first, so neither side is
      // always the warm one.
      bool pipelineFirst = true;
      for (const auto& picture : pictures) {
        if (pipelineFirst) sender.Encode(picture.data(), static_cast<uint32_t>(picture.size()), 0);
        const double raw0 = ThreadCpuSeconds();
        raw.Frame(picture);
        benchmark::DoNotOptimize(raw.out.data());
        rawHere += ThreadCpuSeconds() - raw0;
        if (!pipelineFirst) sender.Encode(picture.data(), static_cast<uint32_t>(picture.size()), 0);
        pipelineFirst = !pipelineFirst;
        next += kPictureGap;
        harness.Around([&] { std::this_thread::sleep_until(next); });
      }
      harness.Around([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (show.frames < kFrames && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      pipelineCpu += ProcessCpuSeconds() - cpu0 - rawHere - harness.cpu;
      wakes += bench_support::Wakes() - wakes0 - harness.wakes;
      rawCpu += rawHere;
    }
    shown += show.frames;
    mevo::CEncodeSender::SetProcessSendCallback(nullptr);
    mevo::AVIOReleaseDecodePlay(g_play);
    g_play = nullptr;
    // The painter goes now: the stopper must not be left holding it.
    mevo::CStopDecPlayThread::Shutdown();
  }
  const double pipelinePerFrame = pipelineCpu / static_cast<double>(shown > 0 ? shown : 1);
  const double rawPerFrame = rawCpu / (static_cast<double>(kFrames) * static_cast<double>(state.iterations()));
  state.counters["pipeline_cpu_us_per_frame"] = pipelinePerFrame * 1e6;
  state.counters["raw_cpu_us_per_frame"] = rawPerFrame * 1e6;
  state.counters["ratio"] = rawPerFrame / pipelinePerFrame;
  state.counters["frames_per_cpu_second"] = 1.0 / pipelinePerFrame;
  state.counters["frames_shown"] = shown;
  state.counters["wakes_per_frame"] = static_cast<double>(wakes) / static_cast<double>(shown > 0 ? shown : 1);
  state.counters["cpu_us_per_wake"] = bench_support::CpuPerWake() * 1e6;
  // What the receive thread pays per frame: it sleeps through the gap
  // between two pictures.
  state.counters["cpu_us_per_wake_after_frame_gap"] =
      bench_support::CpuPerWake(std::chrono::duration_cast<std::chrono::milliseconds>(kPictureGap)) * 1e6;
}
BENCHMARK(BM_VideoRoadAgainstRawCodec)
    ->Args({1, 320, 240})
    ->Args({0, 160, 120})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
