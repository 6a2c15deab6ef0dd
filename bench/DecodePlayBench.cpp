// The audio road through the pipeline on one machine: 480-byte blocks into
// an encode sender, each packet handed over in memory to an audio
// decode-play, through its receive buffer and decoder to the player on the
// null sound device, one block every 10 ms so every frame plays. Next to it,
// on the same ticks, the raw iLBC encode and decode of the same blocks.
// Reports process CPU time per frame (all threads) of both, their ratio
// (raw / pipeline; target at least 0.7) and the pipeline's frames per CPU
// second (target at least 1,000, 30 times real time), and the pipeline
// threads' wakes per frame with the price of one wake here, after 1 ms and
// after a frame gap of sleep (on a virtual machine the longer sleep costs
// more). The harness's pacing sleeps and its wait for the last frames are
// not the pipeline's and are taken out.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/FactoryManager.h"
#include "bench/RoadClock.h"

namespace {

constexpr int kFrames = 300;
constexpr int kBlockBytes = 480;
const mevo::AVIOMediaDesc kIlbc{2, 1, 1, 0};

using bench_support::ProcessCpuSeconds;
using bench_support::ThreadCpuSeconds;

std::vector<std::vector<int16_t>> Blocks() {
  std::vector<std::vector<int16_t>> blocks(kFrames, std::vector<int16_t>(kBlockBytes / 2));
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < kBlockBytes / 2; ++i) {
      const double t = f * (kBlockBytes / 2) + i;
      blocks[f][i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * t / 8000.0)));
    }
  }
  return blocks;
}

class FrameCounter : public mevo::ChannelAVShowBase {
 public:
  void SetAudioMode(bool) override {}
  void ShowAudioLevel(uint16_t) override { ++frames; }
  void ShowVideoFrame(const void*, int) override {}
  int SetVideoSize(int, int) override { return 0; }
  void AttachWindow(HWND, bool) override {}
  void DetachAllWindows() override {}
  bool IsIdle() override { return false; }
  void SetMicMuted(bool) override {}
  void PaintIdle() override {}
  std::atomic<int> frames{0};
};

mevo::CADecodePlay* g_play = nullptr;

// The in-memory hop: what the session layer would send and receive. The
// receiver rewrites the datagram in place, so it gets a copy of its own, as a
// socket's receive buffer would give it.
void Hop(int, int, const char* data, int length) {
  uint8_t datagram[512];
  if (length <= 0 || length > static_cast<int>(sizeof datagram)) return;
  std::memcpy(datagram, data, static_cast<size_t>(length));
  g_play->OnReceivedData(datagram, length);
}

void BM_AudioRoadAgainstRawCodec(benchmark::State& state) {
  setenv("TALVO_SOUND", "null", 1);
  const auto blocks = Blocks();
  double pipelineCpu = 0;
  double rawCpu = 0;
  long wakes = 0;
  int played = 0;
  int sent = 0;
  for (auto _ : state) {
    FrameCounter counter;
    g_play = mevo::CreateAudioDecodePlay(&kIlbc);
    g_play->Init(&kIlbc, &counter, nullptr);
    const int device = -1;
    g_play->Start(&device, nullptr, 0, 3);
    mevo::CEncodeSender::SetProcessSendCallback(&Hop);
    mevo::CEncodeSender sender(&kIlbc);
    sender.Init(&kIlbc);

    mevo::ICodecBase* encoder = mevo::CAVIOFactoryManager::Instance()->CreateCodec(1, 1);
    mevo::ICodecBase* decoder = mevo::CAVIOFactoryManager::Instance()->CreateCodec(1, 1);
    encoder->SelectFormat(0);
    encoder->InitEncoder();
    decoder->SelectFormat(0);
    decoder->InitDecoder();
    uint8_t encoded[128];
    uint8_t decoded[mevo::kDecodedBlockBytes];

    // Each block goes through the pipeline and, beside it on the same tick,
    // through the raw codec, so both meet the same machine and clock: the raw
    // work is taken out of the process's time afterwards.
    const double cpu0 = ProcessCpuSeconds();
    const long wakes0 = bench_support::Wakes();
    double rawHere = 0;
    bench_support::HarnessWaits harness;
    auto next = std::chrono::steady_clock::now();
    // Whichever encodes second finds the encoder's code and tables in the
    // cache the first one brought in; after the pacing sleep the first meets
    // them cold. The two take turns going first, so neither side is always
    // the warm one.
    bool pipelineFirst = true;
    for (const auto& block : blocks) {
      if (pipelineFirst) sender.Encode(block.data(), kBlockBytes, 50);
      const double raw0 = ThreadCpuSeconds();
      int encodedLength = sizeof encoded;
      int key = 0;
      encoder->Encode(reinterpret_cast<const uint8_t*>(block.data()), kBlockBytes, encoded, &encodedLength, &key);
      int decodedLength = sizeof decoded;
      decoder->Decode(encoded, encodedLength, decoded, &decodedLength);
      benchmark::DoNotOptimize(decoded);
      rawHere += ThreadCpuSeconds() - raw0;
      if (!pipelineFirst) sender.Encode(block.data(), kBlockBytes, 50);
      pipelineFirst = !pipelineFirst;
      next += std::chrono::milliseconds(10);
      harness.Around([&] { std::this_thread::sleep_until(next); });
    }
    harness.Around([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (counter.frames < kFrames - 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    pipelineCpu += ProcessCpuSeconds() - cpu0 - rawHere - harness.cpu;
    rawCpu += rawHere;
    wakes += bench_support::Wakes() - wakes0 - harness.wakes;
    played += counter.frames;
    sent += kFrames;
    mevo::CEncodeSender::SetProcessSendCallback(nullptr);
    mevo::ReleaseAudioDecodePlay(g_play);
    g_play = nullptr;
    encoder->Release();
    decoder->Release();
  }
  // Both sides per frame sent: the pipeline encoded, sent and filed every
  // one (the last three wait in the receive buffer behind the play depth).
  const double pipelinePerFrame = pipelineCpu / static_cast<double>(sent > 0 ? sent : 1);
  const double rawPerFrame = rawCpu / static_cast<double>(sent > 0 ? sent : 1);
  state.counters["pipeline_cpu_us_per_frame"] = pipelinePerFrame * 1e6;
  state.counters["raw_cpu_us_per_frame"] = rawPerFrame * 1e6;
  state.counters["ratio"] = rawPerFrame / pipelinePerFrame;
  state.counters["frames_per_cpu_second"] = 1.0 / pipelinePerFrame;
  state.counters["frames_played"] = played;
  state.counters["wakes_per_frame"] = static_cast<double>(wakes) / static_cast<double>(sent > 0 ? sent : 1);
  state.counters["cpu_us_per_wake"] = bench_support::CpuPerWake() * 1e6;
  // The pipeline's threads sleep up to a frame gap between two blocks.
  state.counters["cpu_us_per_wake_after_frame_gap"] = bench_support::CpuPerWake(std::chrono::milliseconds(10)) * 1e6;
}
BENCHMARK(BM_AudioRoadAgainstRawCodec)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

