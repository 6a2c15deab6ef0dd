// Video capture-encode-send: the compositor's pacing, black pictures without
// a camera, the rate token, shared compositor, failures and start-release
// cycles; and the sent stream decoded by an independent MPEG-4 decoder.
#include "avengine/pipeline/VideoSender.h"

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "avengine/devices/PackHeader.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/SourceSetting.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/registry/WinReg.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using plat::media::CameraEntry;
using testing_support::WaitFor;

// BGR of the pattern's bars, left to right.
constexpr uint8_t kBars[8][3] = {
    {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0},
};

// The frame number the pattern drew into a bottom-up BGR picture: sixteen
// 8 x 8 squares along the top edge, most significant bit first.
int ReadFrameNumber(const uint8_t* picture, int width, int height) {
  const size_t row = static_cast<size_t>(width) * 3;
  const uint8_t* line = picture + static_cast<size_t>(height - 1 - 4) * row;
  int number = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const uint8_t* p = line + static_cast<size_t>(bit * 8 + 4) * 3;
    number = number << 1 | ((p[0] + p[1] + p[2]) / 3 > 128 ? 1 : 0);
  }
  return number;
}

struct Shown {
  int length;
  int number;
  bool black;
};

std::mutex g_lock;
std::vector<Shown> g_previews;
// Sent packets: media kind and bytes.
std::vector<std::pair<int, std::vector<uint8_t>>> g_packets;
std::atomic<int> g_previewCount{0};
std::atomic<int> g_packetCount{0};

void RecordPreview(short* data, int size, int kind) {
  if (kind != 3 || data == nullptr) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  const int width = size == 320 * 240 * 3 ? 320 : 160;
  const int height = size == 320 * 240 * 3 ? 240 : 120;
  bool black = true;
  for (int i = 0; i < size && black; i += 97) black = bytes[i] == 0;
  std::lock_guard<std::mutex> hold(g_lock);
  g_previews.push_back({size, size == width * height * 3 ? ReadFrameNumber(bytes, width, height) : -1, black});
  ++g_previewCount;
}

void RecordPacket(int kind, int, const char* data, int length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_packets.push_back({kind, std::vector<uint8_t>(data, data + length)});
  ++g_packetCount;
}

struct Fragment {
  uint32_t timestamp;
  int index;
  int count;
  int frameLength;
};

Fragment ReadFragment(const std::vector<uint8_t>& packet) {
  const uint32_t word = LoadBig32(packet.data() + kWireWordOffset);
  return {LoadBig32(packet.data() + kWireTimestampOffset), static_cast<int>(word >> 9 & 0x7F),
          static_cast<int>(word & 0xFF), static_cast<int>(word >> 16)};
}

// The encoded frames of the sent packets, put together by fragment index;
// frames with a fragment missing are left out.
std::vector<std::vector<uint8_t>> Reassemble(const std::vector<std::pair<int, std::vector<uint8_t>>>& packets) {
  std::vector<uint32_t> order;
  std::map<uint32_t, std::map<int, std::vector<uint8_t>>> parts;
  std::map<uint32_t, Fragment> heads;
  for (const auto& [kind, packet] : packets) {
    if (kind != 3 || packet.size() <= 13) continue;
    const Fragment f = ReadFragment(packet);
    if (!parts.count(f.timestamp)) order.push_back(f.timestamp);
    parts[f.timestamp][f.index].assign(packet.begin() + 13, packet.end());
    heads[f.timestamp] = f;
  }
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t timestamp : order) {
    const Fragment& head = heads[timestamp];
    if (static_cast<int>(parts[timestamp].size()) != head.count) continue;
    std::vector<uint8_t> frame;
    for (const auto& [index, bytes] : parts[timestamp]) frame.insert(frame.end(), bytes.begin(), bytes.end());
    if (static_cast<int>(frame.size()) < head.frameLength) continue;
    frame.resize(static_cast<size_t>(head.frameLength));
    frames.push_back(frame);
  }
  return frames;
}

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class VideoSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mevo_video_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::SetRegistryRoot(dir.string());
    CConfig::Release();
    plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Test Pattern"}});
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_previews.clear();
      g_packets.clear();
    }
    g_previewCount = 0;
    g_packetCount = 0;
    AVIOSetSendCallback(&RecordPacket);
    AVIOSetLocalPreviewCallback(&RecordPreview);
  }
  void TearDown() override {
    AVIOSetSendCallback(nullptr);
    AVIOSetLocalPreviewCallback(nullptr);
    EXPECT_EQ(VideoSenderCount(), 0u);
    EXPECT_EQ(CVideoCombinPush::Current(), nullptr);
    EXPECT_EQ(CVSourcePushThread::LiveCount(), 0);
    EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
    plat::media::ForgetCameraTable();
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir);
  }

  std::vector<Shown> Previews() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_previews;
  }
  std::vector<std::pair<int, std::vector<uint8_t>>> Packets() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_packets;
  }

  fs::path dir;
};

// Waits until the compositor's push thread has handed its latest picture to
// every sender: its preview is shown before the senders get it, so a sender
// started right after the preview could still be given that picture.
bool PushEnded() {
  return WaitFor([] {
    const CVideoCombinPush* compositor = CVideoCombinPush::Current();
    return compositor != nullptr && compositor->PushThread() != nullptr && !compositor->PushThread()->InPush();
  });
}

// The camera source of the running video union.
CCapture* CameraSource() {
  const AVIOMediaDesc video{3, 2, 1, 0};
  CCapture2* captureUnion =
      CCaptureManager::Instance()->GetUnion(&video, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  return captureUnion != nullptr ? captureUnion->FindSource(0) : nullptr;
}

// The test clock drives both the camera (a picture every 40 ms of the tick)
// and the compositor's pace (a picture every 200 ms of the tick). The camera
// opens 20 ms after the pace starts, so no picture is due at the instant a
// push is: each push sends the camera's latest picture, exactly.
TEST_F(VideoSenderTest, FivePicturesASecondEachTheLatestOne) {
  constexpr DWORD kStart = 100000;
  plat::ScopedTestClock clock(kStart);
  const AVIOMediaDesc desc{3, 2, 1, 0};
  CVideoCaptureEncodeSender* sender = CreateVideoSender(&desc);
  ASSERT_NE(sender, nullptr);
  ASSERT_EQ(sender->Init(&desc, nullptr, CSourceSetting::Instance().GetInitData(3), 0), 0);
  // The pace is ready from the start: one picture (black: no camera yet).
  ASSERT_TRUE(WaitFor([] { return g_previewCount == 1; }));
  ASSERT_TRUE(PushEnded());
  plat::TestClock::SetTick(kStart + 20);
  ASSERT_EQ(sender->Start(nullptr), 0);
  CCapture* camera = CameraSource();
  ASSERT_NE(camera, nullptr);

  constexpr int kPushes = 25;  // five seconds
  for (int k = 1; k <= kPushes; ++k) {
    SCOPED_TRACE(k);
    // Just before the push: the camera catches up with every picture due.
    plat::TestClock::SetTick(kStart + 200 * k - 5);
    ASSERT_TRUE(WaitFor([&] { return camera->Delivered() == 5 * k - 1; })) << camera->Delivered();
    plat::TestClock::SetTick(kStart + 200 * k);
    ASSERT_TRUE(WaitFor([&] { return g_previewCount == 1 + k; })) << g_previewCount;
    const Shown latest = Previews().back();
    EXPECT_EQ(latest.length, 160 * 120 * 3);
    EXPECT_FALSE(latest.black);
    EXPECT_EQ(latest.number, 5 * k - 2) << "not the latest picture";
  }
  // The encoder got the same pictures: one frame (fragment 0) per push.
  ASSERT_TRUE(WaitFor([&] {
    int frames = 0;
    for (const auto& [kind, packet] : Packets()) frames += ReadFragment(packet).index == 0;
    return frames == kPushes;
  }));
  for (const auto& [kind, packet] : Packets()) EXPECT_EQ(kind, 3);
  EXPECT_EQ(g_previewCount, 1 + kPushes) << "one picture per 200 ms, never more";
  EXPECT_EQ(sender->Release(), 0);
}

TEST_F(VideoSenderTest, WithoutACameraBlackPicturesAtTheSamePace) {
  constexpr DWORD kStart = 5000;
  plat::ScopedTestClock clock(kStart);
  // 254: no camera at all.
  int none = 254;
  ASSERT_NE(CConfig::Instance()->SetDefaultDevice(1, &none), 0);
  CCaptureEnc* sender = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 1);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(WaitFor([] { return g_previewCount == 1; })) << g_previewCount;
  for (int k = 1; k <= 10; ++k) {
    plat::TestClock::SetTick(kStart + 200 * k);
    ASSERT_TRUE(WaitFor([&] { return g_previewCount == 1 + k; })) << k;
  }
  // Every black picture is encoded and sent: the first one as a key frame.
  EXPECT_TRUE(WaitFor([] { return g_packetCount > 0; }));
  AVIOReleaseSender(sender);
  EXPECT_EQ(g_previewCount, 11);
  for (const Shown& s : Previews()) {
    EXPECT_EQ(s.length, 320 * 240 * 3);
    EXPECT_TRUE(s.black);
  }
}

// A sender that is set up but not started (one whose set-up failed is
// released at once) sees the compositor's pictures go by and sends none.
TEST_F(VideoSenderTest, ASenderNotStartedSendsNothing) {
  plat::ScopedTestClock clock(7000);
  const AVIOMediaDesc desc{3, 2, 1, 0};
  CVideoCaptureEncodeSender* sender = CreateVideoSender(&desc);
  ASSERT_NE(sender, nullptr);
  ASSERT_EQ(sender->Init(&desc, nullptr, CSourceSetting::Instance().GetInitData(3), 0), 0);
  ASSERT_TRUE(WaitFor([] { return g_previewCount == 1; }));
  ASSERT_TRUE(PushEnded());
  // The clock stands: the push thread pushes no more; the test pushes.
  CVideoCombinPush* compositor = CVideoCombinPush::Current();
  ASSERT_NE(compositor, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(compositor->Push(), 0);
  EXPECT_EQ(g_previewCount, 4);
  EXPECT_EQ(g_packetCount, 0) << "a black picture went out from a sender nobody started";
  ASSERT_EQ(sender->Start(nullptr), 0);
  EXPECT_EQ(compositor->Push(), 0);
  EXPECT_TRUE(WaitFor([] { return g_packetCount > 0; }));
  EXPECT_EQ(sender->Release(), 0);
}

// The sender's camera queries reach the camera's device, which answers
// with its fixed values; without a capture the sender answers for it.
TEST_F(VideoSenderTest, CameraQueriesGoToTheCaptureDevice) {
  const AVIOMediaDesc desc{3, 2, 1, 0};
  CVideoCaptureEncodeSender* bare = CreateVideoSender(&desc);
  ASSERT_NE(bare, nullptr);
  int a = 7, b = 7, c = 7;
  EXPECT_EQ(bare->QueryDevice(&a, &b, &c), -1);
  EXPECT_EQ(bare->ReservedB(), -1);
  EXPECT_EQ(bare->ReservedC(3), 1);
  bare->Release();

  CCaptureEnc* sender = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 0);
  ASSERT_NE(sender, nullptr);
  CCapture* camera = CameraSource();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(sender->QueryDevice(&a, &b, &c), camera->DeviceReserved3());
  EXPECT_EQ(sender->ReservedB(), camera->DeviceReserved3());
  EXPECT_EQ(sender->ReservedC(3), camera->DeviceReserved4(3));
  EXPECT_EQ(sender->ReservedC(3), 1);
  AVIOReleaseSender(sender);
}

TEST_F(VideoSenderTest, TheRateTokenComesAtMostOncePerPeriod) {
  plat::ScopedTestClock clock(1000);
  CRateControlThread rate(200);
  EXPECT_TRUE(rate.IsReady()) << "ready from the start";
  ASSERT_TRUE(rate.StartAndWait());
  rate.ClearReady();
  struct Step {
    DWORD tick;
    bool ready;
  };
  // Each period counts from the end of the one before; a long jump gives
  // one token, and the next period counts from where it was seen.
  const Step steps[] = {{1100, false}, {1199, false}, {1200, true}, {1399, false}, {1400, true},
                        {3000, true},  {3100, false}, {3200, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tick);
    plat::TestClock::SetTick(step.tick);
    if (step.ready) {
      ASSERT_TRUE(WaitFor([&] { return rate.IsReady(); }));
      rate.ClearReady();
    } else {
      // No token may come: a short look, which passes at once when wrong.
      EXPECT_FALSE(WaitFor([&] { return rate.IsReady(); }, 100));
    }
  }
  EXPECT_TRUE(rate.Stop(kThreadStopTimeoutMs));
}

TEST_F(VideoSenderTest, SendersOfTwoSizesShareTheCompositor) {
  CCaptureEnc* small = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 0);
  ASSERT_NE(small, nullptr);
  CCaptureEnc* large = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 1);
  ASSERT_NE(large, nullptr);
  EXPECT_NE(small, large);
  EXPECT_EQ(VideoSenderCount(), 2u);
  CVideoCombinPush* compositor = CVideoCombinPush::Current();
  ASSERT_NE(compositor, nullptr);
  EXPECT_EQ(small->GetProcessManager(), large->GetProcessManager());

  // The pictures are the first sender's size: only it sends them, never as
  // pieces into the other.
  ASSERT_TRUE(WaitFor([] { return g_packetCount > 5; }));
  auto* largeSender = static_cast<CVideoCaptureEncodeSender*>(large);
  EXPECT_EQ(largeSender->FrameBytes(), 320 * 240 * 3);

  AVIOReleaseSender(small);
  EXPECT_EQ(CVideoCombinPush::Current(), compositor) << "kept for the other sender";
  const int previews = g_previewCount;
  const int packets = g_packetCount;
  EXPECT_TRUE(WaitFor([&] { return g_previewCount > previews + 3; }));
  // Small pictures are not cut into bogus large frames.
  EXPECT_EQ(g_packetCount, packets);
  AVIOReleaseSender(large);
  EXPECT_EQ(CVideoCombinPush::Current(), nullptr);
}

TEST_F(VideoSenderTest, ACaptureThatCannotBeMadeGivesNothing) {
  plat::media::SetCameraTable({});
  EXPECT_EQ(CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 0), nullptr);
  EXPECT_EQ(VideoSenderCount(), 0u);
  EXPECT_EQ(CVideoCombinPush::Current(), nullptr);

  // One sender runs; another whose capture fails leaves its compositor alone.
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Test Pattern"}});
  CCaptureEnc* running = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 0);
  ASSERT_NE(running, nullptr);
  CVideoCombinPush* compositor = CVideoCombinPush::Current();
  const AVIOMediaDesc bad{3, 9, 1, 0};
  auto* failing = CreateVideoSender(&bad);
  ASSERT_NE(failing, nullptr);
  EXPECT_EQ(failing->Init(&bad, nullptr, nullptr, 0), 1);
  failing->Release();
  EXPECT_EQ(CVideoCombinPush::Current(), compositor);
  const int previews = g_previewCount;
  EXPECT_TRUE(WaitFor([&] { return g_previewCount > previews + 2; }));
  AVIOReleaseSender(running);
}

TEST_F(VideoSenderTest, ASenderSetUpButNeverStartedLeavesNothingRunning) {
  const AVIOMediaDesc desc{3, 2, 1, 0};
  CVideoCaptureEncodeSender* sender = CreateVideoSender(&desc);
  ASSERT_NE(sender, nullptr);
  ASSERT_EQ(sender->Init(&desc, nullptr, CSourceSetting::Instance().GetInitData(3), 0), 0);
  EXPECT_NE(CVideoCombinPush::Current(), nullptr);
  EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 1u);
  EXPECT_EQ(sender->Release(), 0);
  // The fixture's end checks that compositor, push thread and union went.
}

TEST_F(VideoSenderTest, StartReleaseCyclesWhilePushingLeaveNoThread) {
  const int before = ThreadCount();
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    CCaptureEnc* sender = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, i % 2);
    ASSERT_NE(sender, nullptr);
    const int previews = g_previewCount;
    ASSERT_TRUE(WaitFor([&] { return g_previewCount > previews; }, 2000));
    AVIOReleaseSender(sender);
  }
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= before; }, 3000)) << ThreadCount() << " vs " << before;
}

TEST_F(VideoSenderTest, TheSentStreamDecodesToThePattern) {
  CCaptureEnc* sender = CAVIOManager::Instance()->CreateCaptureSender(3, 2, 1, 1);
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_previews.size() > 6 && !g_previews.back().black;
  }, 5000));
  AVIOReleaseSender(sender);
  const auto frames = Reassemble(Packets());
  ASSERT_GE(frames.size(), 5u);

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  ASSERT_NE(codec, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(avcodec_open2(context, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int decoded = 0;
  int checked = 0;
  for (const auto& bytes : frames) {
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    if (avcodec_send_packet(context, packet) != 0) continue;
    while (avcodec_receive_frame(context, frame) == 0) {
      ++decoded;
      EXPECT_EQ(frame->width, 320);
      EXPECT_EQ(frame->height, 240);
      // YUV 4:2:0 to BGR at the sampled points only.
      const int y = 120;
      bool isBlack = true;
      for (int bar = 0; bar < 8; ++bar) {
        const int x = bar * 40 + 20;
        const double Y = frame->data[0][y * frame->linesize[0] + x];
        const double U = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128.0;
        const double V = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128.0;
        const double yy = 1.164 * (Y - 16.0);
        const double rgb[3] = {yy + 1.596 * V, yy - 0.392 * U - 0.813 * V, yy + 2.017 * U};
        const double bgrValue[3] = {rgb[2], rgb[1], rgb[0]};
        if (bar == 0 && Y > 40) isBlack = false;
        if (isBlack) break;
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(std::clamp(bgrValue[c], 0.0, 255.0), kBars[bar][c], 24) << "bar " << bar << " channel " << c;
        }
      }
      if (!isBlack) ++checked;
    }
  }
  EXPECT_GE(decoded, 5);
  EXPECT_GE(checked, 3);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}

}  // namespace
}  // namespace mevo
