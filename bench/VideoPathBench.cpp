// The device manager's video path on the same frames as the platform's H.264
// coder called directly, in the same run: InputVideoData through one encode
// to two endpoints' SendVideoData, and an endpoint's OnReceiverVideoData
// through the decoder to a media interface. Ours and the bare calls take
// turns going first. Each run reports "ratio" (bare time / our time; 1 = as
// fast as the bare calls) and "frames_per_s" of our path. The path must keep
// up with ten times the fastest automatic pace of 8 frames a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 50;
// The position in this table is also the index handed to SetVideoSize, so the order has to agree
// with the manager's size numbering. The benchmarks use 1 (176 x 144) and 2 (320 x 240).
const int kSizes[][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};

// QApplication keeps references to argc and argv, so these are static and live as long as it does.
// The platform name is set first because the constructor reads it. Later calls find the
// application already made.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "video_path_bench";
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
    // The registry root is moved off the scratch folder before the folder is deleted.
    plat::SetRegistryRoot("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// Renders the pictures ahead of time so that drawing stays out of the measured spans. Each takes
// three bytes a pixel, 230,400 bytes at 320 x 240.
std::vector<std::vector<char>> Frames(int w, int h) {
  std::vector<std::vector<char>> frames(kFrames, std::vector<char>(static_cast<size_t>(w) * h * 3));
  for (int n = 0; n < kFrames; ++n)
    plat::media::DrawTestPattern(reinterpret_cast<uint8_t*>(frames[n].data()), w, h, static_cast<unsigned>(n));
  return frames;
}

// A peer without a network: it reports every packet as sent in full and counts the video ones, so
// the benchmark can check that no frame was lost on the way.
class Endpoint : public IAVIOCustomBase {
 public:
  Endpoint(unsigned id, int size) : IAVIOCustomBase(id) {
    m_CodecMgr.SetVideoSize(size);
    InitCodec(9);
  }
  ~Endpoint() override {
    // The manager is told to drop this endpoint before its codec is destroyed; the pointer is
    // checked because there may be no manager.
    if (CAVIODevManager* m = GetAVIODevManager()) m->unRegisterAVIOCustom(GetID());
    DestroyCodec();
  }
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char* data, unsigned int len) override {
    benchmark::DoNotOptimize(data);
    sent = len;
    ++frames;
    return 1;
  }
  int frames = 0;
};

class Media : public CMedieaInterFace {
 public:
  int OnVideoFrame(const void* pixels, BITMAPINFO*) override {
    benchmark::DoNotOptimize(pixels);
    ++frames;
    return 1;
  }
  int frames = 0;
};

// Guards against dividing by zero when no time was measured. With 2 ms bare and 4 ms ours the
// ratio is 0.5.
void Report(benchmark::State& state, Clock::duration ours, Clock::duration bare, size_t n) {
  const double oursS = std::chrono::duration<double>(ours).count();
  const double bareS = std::chrono::duration<double>(bare).count();
  state.counters["ratio"] = oursS > 0 ? bareS / oursS : 0;
  state.counters["frames_per_s"] = oursS > 0 ? static_cast<double>(n) / oursS : 0;
}

void BM_VideoEncodeToTwoEndpoints(benchmark::State& state) {
  Scratch scratch;
  const int index = static_cast<int>(state.range(0));
  const int w = kSizes[index][0], h = kSizes[index][1];
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetVideoSize(index);
  {
    // The inner block makes the endpoints go before Release below, since their destructor still
    // talks to the manager.
    Endpoint a(1, index), b(2, index);
    m.RegisterAVIOCustom(1, &a, 9, 0, 1);
    m.RegisterAVIOCustom(2, &b, 9, 0, 1);
    auto frames = Frames(w, h);
    plat::media::H264Encoder bare;
    if (!bare.Open(w, h, 8, 1, 10, 2000)) std::abort();
    std::vector<uint8_t> coded;
    Clock::duration oursTime{}, bareTime{};
    size_t n = 0;
    for (auto _ : state) {
      // Picks the picture with the old n, before the next line raises it; 500 iterations show each
      // of the 50 pictures ten times.
      auto& frame = frames[n % frames.size()];
      const bool oursFirst = n++ % 2 == 0;
      auto ours = [&] {
        // Set anew before every picture, as the check after the loop demands that each one reaches
        // both endpoints.
        CAVIODevManager::s_bVideoPace = 1;
        m.InputVideoData(1, frame.data(), static_cast<int>(frame.size()));
      };
      auto raw = [&] {
        bool key = false;
        if (!bare.Encode(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), coded, key)) std::abort();
      };
      const auto t0 = Clock::now();
      oursFirst ? ours() : raw();
      const auto t1 = Clock::now();
      oursFirst ? raw() : ours();
      const auto t2 = Clock::now();
      // For n = 0 ours ran first and owns t1 - t0; for n = 1 it ran second and owns t2 - t1. The
      // bare time takes the other span.
      oursTime += oursFirst ? t1 - t0 : t2 - t1;
      bareTime += oursFirst ? t2 - t1 : t1 - t0;
    }
    // A dropped or doubled frame would make the comparison meaningless, so the run aborts unless
    // both endpoints got exactly one packet per iteration.
    if (a.frames != static_cast<int>(n) || b.frames != static_cast<int>(n)) std::abort();
    Report(state, oursTime, bareTime, n);
    m.unRegisterAVIOCustom(2);
    m.unRegisterAVIOCustom(1);
  }
  CAVIODevManager::Release();
}
// The even, fixed count gives each side 250 turns at going first.
BENCHMARK(BM_VideoEncodeToTwoEndpoints)->Arg(1)->Arg(2)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_VideoDecodeToMedia(benchmark::State& state) {
  Scratch scratch;
  const int index = static_cast<int>(state.range(0));
  const int w = kSizes[index][0], h = kSizes[index][1];
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetVideoSize(index);
  {
    Endpoint a(1, index);
    Media media;
    a.SetRemoteMedieaInterFace(&media);
    m.RegisterAVIOCustom(1, &a, 9, 0, 1);
    // The packets as the peer's coder makes them, a key frame first.
    auto frames = Frames(w, h);
    plat::media::H264Encoder enc;
    if (!enc.Open(w, h, kFrames, 1, 10, 2000)) std::abort();
    // All packets are coded before the loop, so encoding costs neither side any measured time.
    std::vector<std::vector<char>> packets;
    for (auto& f : frames) {
      std::vector<uint8_t> coded;
      bool key = false;
      if (!enc.Encode(reinterpret_cast<const uint8_t*>(f.data()), f.size(), coded, key)) std::abort();
      packets.emplace_back(coded.begin(), coded.end());
    }
    plat::media::H264Decoder bare;
    if (!bare.Open(w, h)) std::abort();
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    Clock::duration oursTime{}, bareTime{};
    size_t n = 0;
    for (auto _ : state) {
      // After packet 49 the sequence starts over at packet 0, the key frame, which needs no
      // earlier picture; both decoders can therefore replay the 50 packets ten times.
      auto& p = packets[n % packets.size()];
      const bool oursFirst = n++ % 2 == 0;
      auto ours = [&] {
        a.OnReceiverVideoData(9, static_cast<unsigned>(p.size()), 0, p.data(), static_cast<unsigned>(p.size()));
      };
      auto raw = [&] {
        if (!bare.Decode(reinterpret_cast<const uint8_t*>(p.data()), p.size(), out.data(), out.size())) std::abort();
        benchmark::DoNotOptimize(out.data());
      };
      const auto t0 = Clock::now();
      oursFirst ? ours() : raw();
      const auto t1 = Clock::now();
      oursFirst ? raw() : ours();
      const auto t2 = Clock::now();
      oursTime += oursFirst ? t1 - t0 : t2 - t1;
      bareTime += oursFirst ? t2 - t1 : t1 - t0;
    }
    // Each packet must have produced exactly one picture at the media interface, or the times do
    // not describe the same work.
    if (media.frames != static_cast<int>(n)) std::abort();
    Report(state, oursTime, bareTime, n);
    m.unRegisterAVIOCustom(1);
  }
  CAVIODevManager::Release();
}
BENCHMARK(BM_VideoDecodeToMedia)->Arg(1)->Arg(2)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
