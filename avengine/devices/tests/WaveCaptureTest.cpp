/*
 * Tests CWaveCapture from SetFormat through Start to Stop on replaceable sound backends: a silent
 * one, one that reads a wave file, and CountingBackend, which records the device indexes it is
 * asked to open. Buffers arrive on another thread and are copied into a Sink, which the test
 * thread polls through WaitFor. Several tests install a test clock before Start, so that sound
 * advances just when the test moves the time. The backend is shared state, and the fixture drops
 * it after each test.
 */
#include "avengine/devices/WaveCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avengine/devices/CodecBase.h"
#include "platform/core/Tick.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using plat::media::Direction;
using plat::media::PcmFormat;
using plat::media::SoundBackend;
using plat::media::SoundStream;
using testing_support::WaitFor;

constexpr int kBufferBytes = 480;  // 30 ms of 8 kHz mono 16-bit

// inBytes sets the size of a delivered buffer: 240 samples of 2 bytes make 480, the value
// GetSampleSize later reports.
CodecFormatSide IlbcRaw() {
  CodecFormatSide f{};
  f.channels = 1;
  f.samplesPerSec = 8000;
  f.bitsPerSample = 16;
  f.inBytes = kBufferBytes;
  return f;
}

// What the data callback saw.
struct Sink {
  std::mutex lock;
  std::vector<std::vector<char>> buffers;
  std::vector<int> kinds, reserved;
  std::vector<std::thread::id> threads;
  // Takes the lock because the test thread polls this while Take is appending on the notify
  // thread.
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return buffers.size();
  }
  static int Take(const char* data, int length, void* user, int kind, int res) {
    auto* self = static_cast<Sink*>(user);
    std::lock_guard<std::mutex> hold(self->lock);
    // Copies the bytes, since the capture queues the same buffer again after the callback and its
    // contents are then overwritten.
    self->buffers.emplace_back(data, data + length);
    self->kinds.push_back(kind);
    self->reserved.push_back(res);
    self->threads.push_back(std::this_thread::get_id());
    return 0;
  }
};

// A backend with a chosen number of silent inputs that remembers which
// device each open asked for; with no devices every open fails.
class CountingBackend : public SoundBackend {
 public:
  // The real opening is left to a null backend, so a stream obtained here behaves like a silent
  // input.
  explicit CountingBackend(UINT devices) : m_devices(devices), m_null(plat::media::MakeNullBackend()) {}
  UINT Count(Direction dir) override { return dir == Direction::kIn ? m_devices : 0; }
  bool Name(Direction, UINT index, std::string& name) override {
    if (index >= m_devices) return false;
    name = "Input " + std::to_string(index);
    return true;
  }
  MMRESULT Open(Direction dir, UINT index, const PcmFormat& format, bool queryOnly,
                std::unique_ptr<SoundStream>& stream) override {
    if (m_devices == 0) return MMSYSERR_BADDEVICEID;
    // Format queries are not recorded, so Opened() lists just the attempts to open a device for
    // use.
    if (!queryOnly) {
      std::lock_guard<std::mutex> hold(m_lock);
      m_opened.push_back(index);
    }
    // Passes index 0 whatever was asked for, so that WAVE_MAPPER and index 2 open as well; the
    // requested index has already been noted above.
    return m_null->Open(dir, 0, format, queryOnly, stream);
  }
  std::vector<UINT> Opened() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_opened;
  }

 private:
  UINT m_devices;
  std::shared_ptr<SoundBackend> m_null;
  std::mutex m_lock;
  std::vector<UINT> m_opened;
};

class WaveCaptureTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::media::ForgetSoundBackend(); }

  // A null sink leaves the capture without a callback. Start is left to the caller, because the
  // tests differ in the device index and in what they expect from it.
  void Setup(CWaveCapture& capture, Sink* sink) {
    if (sink != nullptr) capture.SetDataCallback(&Sink::Take, sink);
    const CodecFormatSide f = IlbcRaw();
    ASSERT_EQ(capture.SetFormat(&f, nullptr), 0);
  }
};

TEST_F(WaveCaptureTest, EachThirtyMillisecondsGivesOneFullBufferOnTheNotifyThread) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  // Must be in place before Start. From here on 30 ms pass only through Advance, which makes the
  // number of buffers exact.
  plat::ScopedTestClock clock(1000);
  Sink sink;
  CWaveCapture capture;
  Setup(capture, &sink);
  ASSERT_EQ(capture.Start(nullptr), 0);

  for (size_t n = 1; n <= 5; ++n) {
    plat::TestClock::Advance(30);
    // Waits for buffer n before moving the clock again, so a missing buffer is reported at the
    // step where it failed to come.
    ASSERT_TRUE(WaitFor([&] { return sink.Count() >= n; })) << n;
  }
  // The clock stands: nothing more comes.
  testing_support::WaitFor([] { return false; }, 200);
  EXPECT_EQ(sink.Count(), 5u);
  EXPECT_EQ(capture.Stop(), 0);

  std::lock_guard<std::mutex> hold(sink.lock);
  for (size_t i = 0; i < sink.buffers.size(); ++i) {
    EXPECT_EQ(sink.buffers[i].size(), static_cast<size_t>(kBufferBytes));
    EXPECT_EQ(sink.kinds[i], 2);
    EXPECT_EQ(sink.reserved[i], 0);
    // The callback must not run on the thread that called Start and moved the clock.
    EXPECT_NE(sink.threads[i], std::this_thread::get_id());
  }
}

TEST_F(WaveCaptureTest, WavMicrophoneDeliversItsTone) {
  sound_test::ScratchDir dir;
  std::vector<BYTE> pcm;
  for (int i = 0; i < 8000; ++i) {
    // 1000 Hz at 8000 samples per second gives 8 samples a period. The shift of 0.25 keeps samples
    // away from zero: sample 0 is 1561 and sample 4 is -1561, so rounding cannot blur a crossing.
    const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
    sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
  }
  sound_test::WriteAll(dir / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + dir.path()));

  Sink sink;
  CWaveCapture capture;
  Setup(capture, &sink);
  ASSERT_EQ(capture.Start(nullptr), 0);
  // Ten buffers hold 2400 samples, or about 300 periods, well above the 100 crossings asked for
  // below.
  ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 10; }));
  capture.Stop();

  std::vector<int16_t> samples;
  {
    std::lock_guard<std::mutex> hold(sink.lock);
    for (size_t b = 0; b < 10; ++b) {
      const auto& buf = sink.buffers[b];
      for (size_t i = 0; i + 1 < buf.size(); i += 2) {
        // Low byte first. The casts to uint8_t stop a negative char from spreading its sign over
        // the high byte.
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(buf[i]) | static_cast<uint8_t>(buf[i + 1]) << 8));
      }
    }
  }
  // Rising zero crossings: their mean spacing is the tone's period, 8 samples.
  std::vector<size_t> rises;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) rises.push_back(i);
  }
  ASSERT_GE(rises.size(), 100u);
  // n crossings enclose n - 1 periods, hence the divisor. Taking the mean over the whole run lets
  // a single misplaced crossing weigh little.
  const double period = static_cast<double>(rises.back() - rises.front()) / static_cast<double>(rises.size() - 1);
  EXPECT_NEAR(period, 8.0, 8.0 * 0.02);
}

TEST_F(WaveCaptureTest, OutOfRangeOrMissingIndexOpensTheWaveMapper) {
  struct Case {
    const char* what;
    bool hasIndex;
    int32_t index;
    UINT expected;
  };
  const Case cases[] = {
      {"null", false, 0, WAVE_MAPPER},
      {"-1", true, -1, WAVE_MAPPER},
      {"the count", true, 3, WAVE_MAPPER},
      {"beyond", true, 40, WAVE_MAPPER},
      {"first", true, 0, 0},
      {"last", true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh backend for each case, so that its list of opened devices starts empty. With three
    // inputs the valid indexes are 0 to 2.
    auto backend = std::make_shared<CountingBackend>(3);
    plat::media::InstallSoundBackend(backend);
    CWaveCapture capture;
    Setup(capture, nullptr);
    ASSERT_EQ(capture.Start(c.hasIndex ? &c.index : nullptr), 0);
    EXPECT_EQ(backend->Opened(), std::vector<UINT>{c.expected});
    // A second Start opens nothing more.
    const int32_t other = 1;
    // Index 1 is valid and appears in none of the cases, so an extra open would show up in the
    // list. The call still answers 0.
    EXPECT_EQ(capture.Start(&other), 0);
    EXPECT_EQ(backend->Opened(), std::vector<UINT>{c.expected});
    capture.Stop();
  }
}

TEST_F(WaveCaptureTest, SecondSetFormatKeepsTheFirst) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CWaveCapture capture;
  uint32_t size = 0;
  CodecMediaType* type = nullptr;
  // Before SetFormat both getters answer 1, and GetMediaType leaves the caller's pointer as it
  // was.
  EXPECT_EQ(capture.GetSampleSize(0, &size), 1);
  EXPECT_EQ(capture.GetMediaType(0, &type), 1);
  EXPECT_EQ(type, nullptr);

  Setup(capture, nullptr);
  CodecFormatSide other = IlbcRaw();
  other.channels = 2;
  other.samplesPerSec = 16000;
  other.inBytes = 320;
  // The call answers 0 although nothing changes: the size below is still 480 and not 320, so a
  // caller cannot tell from the result that its format was ignored.
  EXPECT_EQ(capture.SetFormat(&other, nullptr), 0);

  ASSERT_EQ(capture.GetSampleSize(7, &size), 0);
  EXPECT_EQ(size, 480u);
  ASSERT_EQ(capture.GetMediaType(7, &type), 0);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->majorKind, 2);
  ASSERT_NE(type->format, nullptr);
  // The wave format in its 18-byte little-endian layout.
  const uint8_t expected[18] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(type->format, expected, sizeof expected), 0);
}

TEST_F(WaveCaptureTest, WithoutCallbackBuffersKeepCycling) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  plat::ScopedTestClock clock(1000);
  CWaveCapture capture;
  Setup(capture, nullptr);
  ASSERT_EQ(capture.Start(nullptr), 0);
  // Twice the ring's ten buffers go by with nobody listening.
  for (int i = 0; i < 20; ++i) plat::TestClock::Advance(30);
  // Once a callback is set the ring still runs: every buffer was queued again.
  Sink sink;
  // Each poll sets the same callback again and moves the clock by one buffer. Twelve deliveries
  // are more than the ring's ten buffers, so at least two buffers must have come round again.
  ASSERT_TRUE(WaitFor([&] {
    capture.SetDataCallback(&Sink::Take, &sink);
    plat::TestClock::Advance(30);
    return sink.Count() >= 12;
  }));
  // sink is declared after capture and so is destroyed first; capturing has to end before that.
  capture.Stop();
}

TEST_F(WaveCaptureTest, PartFilledBufferAtStopIsNeverDelivered) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  plat::ScopedTestClock clock(1000);
  Sink sink;
  CWaveCapture capture;
  Setup(capture, &sink);
  ASSERT_EQ(capture.Start(nullptr), 0);
  plat::TestClock::Advance(30);
  // The first buffer must have arrived before the clock moves on. The further 15 ms then fill 240
  // of the next buffer's 480 bytes, and these must not appear after Stop.
  ASSERT_TRUE(WaitFor([&] { return sink.Count() == 1; }));
  plat::TestClock::Advance(15);  // half of the next buffer
  EXPECT_EQ(capture.Stop(), 0);
  std::lock_guard<std::mutex> hold(sink.lock);
  ASSERT_EQ(sink.buffers.size(), 1u);
  EXPECT_EQ(sink.buffers[0].size(), static_cast<size_t>(kBufferBytes));
}

TEST_F(WaveCaptureTest, StartAfterStopIsRefused) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CWaveCapture capture;
  Setup(capture, nullptr);
  ASSERT_EQ(capture.Start(nullptr), 0);
  EXPECT_EQ(capture.Stop(), 0);
  // A repeated Stop is harmless and answers 0 again, but the object cannot be started a second
  // time.
  EXPECT_EQ(capture.Stop(), 0);
  EXPECT_EQ(capture.Start(nullptr), 1);
  uint32_t size = 0;
  // The sample size is no longer available after Stop, just as before SetFormat.
  EXPECT_EQ(capture.GetSampleSize(0, &size), 1);
}

TEST_F(WaveCaptureTest, NoInputDeviceListsNothingAndStartFails) {
  plat::media::InstallSoundBackend(std::make_shared<CountingBackend>(0));
  CWaveCapture capture;
  EXPECT_EQ(capture.EnumDevices(), nullptr);
  Setup(capture, nullptr);
  // The format was accepted, so the failure comes from opening the device. The 0 from the next
  // Start therefore does not mean that sound is being captured.
  EXPECT_EQ(capture.Start(nullptr), 1);
  // Tried once: a second Start does nothing.
  EXPECT_EQ(capture.Start(nullptr), 0);
  EXPECT_EQ(capture.Stop(), 0);
}

TEST_F(WaveCaptureTest, DeviceListHoldsTwelveNamesAtMost) {
  struct Case {
    UINT devices;
    int32_t count;
  };
  // Covers a count below the limit, at the limit and above it; 15 devices are cut to 12. Slots
  // past the count must hold empty names.
  for (const Case& c : {Case{2, 2}, Case{12, 12}, Case{15, 12}}) {
    SCOPED_TRACE(c.devices);
    plat::media::InstallSoundBackend(std::make_shared<CountingBackend>(c.devices));
    CWaveCapture capture;
    AVDeviceListBlock* block = capture.EnumDevices();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, c.count);
    EXPECT_EQ(block->reserved, 0);
    for (int i = 0; i < kDeviceListSlots; ++i) {
      EXPECT_STREQ(block->names[i], i < c.count ? ("Input " + std::to_string(i)).c_str() : "") << i;
    }
  }
}

TEST_F(WaveCaptureTest, ReservedOperationsAnswerFixedValues) {
  CWaveCapture capture;
  // The calls go through the base interface, as they would from a caller that does not know the
  // concrete class.
  IAVCaptureBase& base = capture;
  EXPECT_STREQ(base.GetName(), "CWaveCapture");
  EXPECT_EQ(base.ShowProperties(nullptr), 1);
  EXPECT_EQ(base.Reserved1(), 1);
  EXPECT_EQ(base.Reserved2(1, 2, 3, 4), 1);
  EXPECT_EQ(base.Reserved3(), -1);
  EXPECT_EQ(base.Reserved4(9), 1);
  EXPECT_EQ(base.Reserved5(1, 2, 3, 4), 1);
  EXPECT_EQ(base.Reserved6(1, 2, 3, 4), 1);
  EXPECT_EQ(base.Reserved7(1, 2, 3, 4), 1);
  EXPECT_EQ(base.Reserved8(0), 1);
  EXPECT_EQ(base.Reserved9(0), 1);
  EXPECT_EQ(base.Reserved10(0), 1);
}

}  // namespace
}  // namespace mevo
