// The audio capture-encode-send road: senders, their capture thread and
// block store, and the whole road from a WAV-file microphone to the send
// callback, checked by libavcodec's iLBC decoder.
#include "avengine/pipeline/AudioSender.h"

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/SourceSetting.h"
#include "platform/core/Tick.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/registry/WinReg.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;

const AVIOMediaDesc kIlbc{2, 1, 1, 0};
constexpr int kFrameBytes = 480;

struct Packet {
  int kind;
  int value;
  std::vector<uint8_t> bytes;
};
std::mutex g_lock;
std::vector<Packet> g_packets;
std::vector<int> g_previewSizes;
std::atomic<int> g_previewWrong{0};
std::atomic<int> g_previews{0};
std::atomic<bool> g_holdPreview{false};

void RecordPacket(int kind, int value, const char* data, int length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_packets.push_back({kind, value, std::vector<uint8_t>(data, data + length)});
}

void RecordPreview(short* data, int size, int kind) {
  if (data != nullptr || kind != 2) ++g_previewWrong;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_previewSizes.push_back(size);
  }
  ++g_previews;
  // Holds the capture thread back while a test fills its queue.
  while (g_holdPreview) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

size_t PacketCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_packets.size();
}

// A block whose largest sample is `peak`.
std::vector<uint8_t> Block(int16_t peak) {
  std::vector<uint8_t> block(kFrameBytes, 0);
  block[0] = static_cast<uint8_t>(peak);
  block[1] = static_cast<uint8_t>(peak >> 8);
  return block;
}

// libavcodec's iLBC decoder in its 30 ms mode.
class IlbcReference {
 public:
  IlbcReference() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
    if (codec == nullptr) return;
    m_ctx = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_ctx->block_align = 50;
    m_ctx->sample_rate = 8000;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    m_open = avcodec_open2(m_ctx, codec, nullptr) == 0;
  }
  ~IlbcReference() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_ctx);
  }
  bool Open() const { return m_open; }
  // Appends the 240 samples of one 50-byte frame.
  bool Decode(const uint8_t* frame, std::vector<int16_t>& out) {
    std::vector<uint8_t> input(50 + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(frame, frame + 50, input.begin());
    m_packet->data = input.data();
    m_packet->size = 50;
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0) return false;
    bool got = false;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
      if (m_frame->format == AV_SAMPLE_FMT_S16) {
        const auto* s = reinterpret_cast<const int16_t*>(m_frame->data[0]);
        out.insert(out.end(), s, s + m_frame->nb_samples);
        got = true;
      }
      av_frame_unref(m_frame);
    }
    return got;
  }

 private:
  AVCodecContext* m_ctx = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  bool m_open = false;
};

class AudioSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mevo_audio_sender_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::SetRegistryRoot(dir.string());
    CConfig::Release();
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_packets.clear();
      g_previewSizes.clear();
    }
    g_previews = 0;
    g_previewWrong = 0;
    CEncodeSender::SetProcessSendCallback(&RecordPacket);
    SetAudioPreviewCallback(&RecordPreview);
  }
  void TearDown() override {
    g_holdPreview = false;
    SetAudioPreviewCallback(nullptr);
    CEncodeSender::SetProcessSendCallback(nullptr);
    EXPECT_EQ(CAudioCapThread::LiveCount(), 0);
    EXPECT_EQ(AudioSenderCount(), 0u);
    EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
    plat::media::ForgetSoundBackend();
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir);
  }

  // What the engine does for a capture start: create, Init, Start.
  static CAudioCaptureEncodeSender* StartSender() {
    CAudioCaptureEncodeSender* sender = CreateAudioSender(&kIlbc);
    if (sender == nullptr) return nullptr;
    if (sender->Init(&kIlbc, nullptr, CSourceSetting::Instance().GetInitData(2), 0) != 0) {
      sender->Release();
      return nullptr;
    }
    EXPECT_EQ(sender->Start(nullptr), 0);
    return sender;
  }

  void UseWavMicrophone(double amplitude, int seconds = 10) {
    std::vector<BYTE> pcm;
    for (int i = 0; i < 8000 * seconds; ++i) {
      const double v = amplitude * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
      sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
    }
    sound_test::WriteAll(wavDir / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  }

  fs::path dir;
  sound_test::ScratchDir wavDir;
};

TEST_F(AudioSenderTest, EqualRequestsShareOneSenderUntilTheLastRelease) {
  plat::ScopedTestClock clock(1000);  // the null microphone delivers nothing while it stands
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CAudioCaptureEncodeSender* sender = StartSender();
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(CreateAudioSender(&kIlbc), sender);
  EXPECT_EQ(AudioSenderCount(), 1u);
  EXPECT_EQ(sender->GetMediaKind(), 2);
  EXPECT_EQ(sender->ReservedB(), -1);
  EXPECT_EQ(sender->InitDevice(&kIlbc, nullptr), 1);
  EXPECT_NE(sender->GetProcessManager(), nullptr);
  EXPECT_EQ(sender->Start(nullptr), 0);
  EXPECT_EQ(sender->RefCount(), 2);

  EXPECT_EQ(sender->Release(), 0);
  ASSERT_NE(sender->Encoder(), nullptr);
  ASSERT_NE(sender->CaptureThread(), nullptr);
  EXPECT_EQ(CAudioCapThread::LiveCount(), 1);
  EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 1u);
  // Still encoding and sending.
  const std::vector<uint8_t> loud = Block(10000);
  PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  ASSERT_TRUE(WaitFor([] { return PacketCount() == 1; }));

  EXPECT_EQ(sender->Release(), 0);  // the last: the sender is gone
  EXPECT_EQ(CAudioCapThread::LiveCount(), 0);
  // A block the device still hands over reaches nobody.
  PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  testing_support::WaitFor([] { return false; }, 100);
  EXPECT_EQ(PacketCount(), 1u);
}

TEST_F(AudioSenderTest, BlocksInFlightAtTheLastReleaseEndCleanly) {
  plat::ScopedTestClock clock(1000);
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CAudioCaptureEncodeSender* sender = StartSender();
  ASSERT_NE(sender, nullptr);
  const std::vector<uint8_t> loud = Block(10000);
  g_holdPreview = true;
  PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  ASSERT_TRUE(WaitFor([] { return g_previews == 1; }));
  for (int i = 0; i < 3; ++i) PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);

  // Release waits for the block being handled. Each block behind it is then
  // either handled whole before the sender stops or dropped; none reaches
  // the deleted encoder, and nothing comes after Release returned.
  std::thread releaser([sender] { sender->Release(); });
  testing_support::WaitFor([] { return false; }, 50);
  g_holdPreview = false;
  releaser.join();
  const int previews = g_previews;
  EXPECT_GE(previews, 1);
  EXPECT_LE(previews, 4);
  EXPECT_EQ(PacketCount(), static_cast<size_t>(previews));
  PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  testing_support::WaitFor([] { return false; }, 100);
  EXPECT_EQ(g_previews, previews);
}

TEST_F(AudioSenderTest, HeldBackThreadGetsExtraBlocksAndLosesNone) {
  plat::ScopedTestClock clock(1000);
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CAudioCaptureEncodeSender* sender = StartSender();
  ASSERT_NE(sender, nullptr);
  const std::vector<uint8_t> loud = Block(10000);
  g_holdPreview = true;
  PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  ASSERT_TRUE(WaitFor([] { return g_previews == 1; }));
  for (int i = 0; i < 13; ++i) PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  EXPECT_EQ(sender->CaptureThread()->Blocks().ExtraCount(), 4u);

  g_holdPreview = false;
  ASSERT_TRUE(WaitFor([] { return PacketCount() == 14; }));
  EXPECT_EQ(g_previews, 14);
  // Once all came back no more are made.
  for (int i = 0; i < 5; ++i) PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  ASSERT_TRUE(WaitFor([] { return PacketCount() == 19; }));
  EXPECT_EQ(sender->CaptureThread()->Blocks().ExtraCount(), 4u);

  // Too long for a block: refused, never copied.
  const std::vector<uint8_t> huge(CAudioBufMem::kPayloadBytes + 2, 0x40);
  EXPECT_EQ(PostAudioBlock(huge.data(), static_cast<int>(huge.size()), 0, 2, 0), 0);
  // Other kinds are not audio blocks.
  EXPECT_EQ(PostAudioBlock(loud.data(), kFrameBytes, 0, 3, 0), 0);
  testing_support::WaitFor([] { return false; }, 100);
  EXPECT_EQ(PacketCount(), 19u);
  sender->Release();  // the extra blocks go with the thread
}

TEST_F(AudioSenderTest, NewestSenderGetsTheBlocksAndEachStopsItsOwnThread) {
  plat::ScopedTestClock clock(1000);
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CAudioCaptureEncodeSender* first = StartSender();
  ASSERT_NE(first, nullptr);
  CAudioCapThread* firstThread = first->CaptureThread();
  ASSERT_EQ(first->Init(&kIlbc, nullptr, CSourceSetting::Instance().GetInitData(2), 0), 0);
  EXPECT_EQ(first->CaptureThread(), firstThread);  // reused
  EXPECT_EQ(CAudioCapThread::LiveCount(), 1);

  const AVIOMediaDesc other{2, 1, 1, 1};
  CAudioCaptureEncodeSender* second = CreateAudioSender(&other);
  ASSERT_NE(second, first);
  ASSERT_EQ(second->Init(&other, nullptr, CSourceSetting::Instance().GetInitData(2), 0), 0);
  ASSERT_EQ(second->Start(nullptr), 0);
  EXPECT_EQ(CAudioCapThread::LiveCount(), 2);

  // The older sender goes first: the newer one keeps receiving.
  first->Release();
  EXPECT_EQ(CAudioCapThread::LiveCount(), 1);
  const std::vector<uint8_t> loud = Block(10000);
  PostAudioBlock(loud.data(), kFrameBytes, 0, 2, 0);
  ASSERT_TRUE(WaitFor([] { return PacketCount() == 1; }));
  second->Release();
}

TEST_F(AudioSenderTest, FiftyCyclesWithBlocksFlowing) {
  UseWavMicrophone(8000);
  for (int cycle = 0; cycle < 50; ++cycle) {
    SCOPED_TRACE(cycle);
    const size_t before = PacketCount();
    CAudioCaptureEncodeSender* sender = StartSender();
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(WaitFor([&] { return PacketCount() > before; }));
    // The capture thread ended within its stop time-out (one that did not
    // would be kept running, and counted).
    sender->Release();
    EXPECT_EQ(CAudioCapThread::LiveCount(), 0);
  }
}

TEST_F(AudioSenderTest, MicrophoneToneArrivesAsIlbcPackets) {
  // The WAV microphone moves sound as the tick moves: on the test clock the
  // test decides how much sound there is, however slow the machine.
  plat::ScopedTestClock clock(1000);
  UseWavMicrophone(8000);
  IlbcReference reference;
  ASSERT_TRUE(reference.Open());
  CAudioCaptureEncodeSender* sender = StartSender();
  ASSERT_NE(sender, nullptr);
  // One 30 ms frame a packet: each 30 ms of sound from the start brings the
  // next, none lost and none made up: three seconds, a hundred packets. (A
  // real device drops what comes while no buffer of the road's is queued:
  // the test moves time no faster than the road takes it.)
  const size_t first = 0;
  for (size_t k = 1; k <= 100; ++k) {
    plat::TestClock::Advance(30);
    ASSERT_TRUE(WaitFor([&] { return PacketCount() >= first + k; })) << k;
  }
  testing_support::PumpFor(50);
  std::vector<Packet> packets;
  std::vector<int> levels;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    packets = g_packets;
    levels = g_previewSizes;
  }
  sender->Release();

  EXPECT_EQ(packets.size() - first, 100u);
  EXPECT_EQ(g_previewWrong, 0);
  ASSERT_GE(levels.size(), packets.size());
  for (int level : levels) EXPECT_NEAR(level, 24, 1);

  std::vector<int16_t> samples;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& p = packets[i];
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.value, 1);
    ASSERT_EQ(p.bytes.size(), 63u) << i;
    if (i > 0) {
      const uint16_t previous = static_cast<uint16_t>(packets[i - 1].bytes[3] << 8 | packets[i - 1].bytes[4]);
      EXPECT_EQ(static_cast<uint16_t>(p.bytes[3] << 8 | p.bytes[4]), static_cast<uint16_t>(previous + 1)) << i;
    }
    ASSERT_TRUE(reference.Decode(p.bytes.data() + 13, samples)) << i;
  }
  // 1 kHz: two zero crossings a millisecond.
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  }
  const double seconds = static_cast<double>(samples.size()) / 8000.0;
  ASSERT_GT(seconds, 2.0);
  EXPECT_NEAR(crossings / seconds, 2000.0, 100.0);
}

TEST_F(AudioSenderTest, SilentMicrophoneSendsNothing) {
  UseWavMicrophone(0.0, 3);
  CAudioCaptureEncodeSender* sender = StartSender();
  ASSERT_NE(sender, nullptr);
  ASSERT_TRUE(WaitFor([] { return g_previews >= 20; }));
  sender->Release();
  EXPECT_EQ(PacketCount(), 0u);
  std::lock_guard<std::mutex> hold(g_lock);
  for (int level : g_previewSizes) EXPECT_EQ(level, 0);
}

}  // namespace
}  // namespace mevo
