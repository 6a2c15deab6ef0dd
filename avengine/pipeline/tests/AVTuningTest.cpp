// Device tuning: device lists, the microphone loopback, the speaker test
// with the built-in sound and the camera preview, on the WAV-file sound
// device and the synthetic cameras.
#include "avengine/pipeline/AVTuning.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/DecodePlay.h"
#include "avengine/pipeline/SourceEncode.h"
#include "avengine/pipeline/VSourceEncode.h"
#include "platform/media/Camera.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Wnd.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using plat::media::CameraEntry;
using testing_support::PumpFor;
using testing_support::WaitFor;

// Runs the tuning object's device lists and its three tests and checks what comes out at the far
// ends: window messages, preview calls and the bytes of played WAV files. Device kinds are 1 for
// cameras, 2 for speakers and 3 for microphones, while the preview callback uses 2 for sound and 3
// for pictures, so the two numberings must not be mixed. Previews arrive on pipeline threads and
// are kept under a lock; window messages arrive only while the test thread pumps. TearDown
// releases the tuning object first, then expects encoders, decode-plays and extra threads to be
// gone before the shared preview pointer is cleared.
constexpr size_t kWavHeader = 44;

std::atomic<int> g_packets{0};
void CountPacket(int, int, const char*, int) { ++g_packets; }

// What the test preview got: audio levels (kind 2) and pictures (kind 3).
struct Previews {
  // Guards the vectors and the plain counters. The total is atomic instead, so wait conditions can
  // poll it without taking the lock.
  std::mutex lock;
  std::vector<int> audioLevels;
  int audioWithData = 0;
  std::vector<std::vector<uint8_t>> frames;
  int frameCount = 0;
  std::atomic<int> total{0};
};
// Points at the running fixture's record and is null between tests, when a callback has nowhere to
// write and returns at once.
Previews* g_previews = nullptr;

// The meaning of size depends on the kind: for sound it is the level and data is expected to be
// null, for pictures it is the byte length of data. The total goes up last, inside the lock, so a
// test that has seen it rise finds the entry stored once it holds the lock.
void RecordPreview(short* data, int size, int kind) {
  Previews* p = g_previews;
  if (p == nullptr) return;
  std::lock_guard<std::mutex> hold(p->lock);
  if (kind == 2) {
    p->audioLevels.push_back(size);
    if (data != nullptr) ++p->audioWithData;
  } else if (kind == 3) {
    ++p->frameCount;
    // A few are kept whole to look at.
    if (p->frames.size() < 3) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(data);
      p->frames.emplace_back(bytes, bytes + (size > 0 ? size : 0));
    } else {
      // With three frames kept, the last slot is overwritten each time, so the list ends up as the
      // first two pictures and the newest one.
      p->frames.back().assign(reinterpret_cast<const uint8_t*>(data),
                              reinterpret_cast<const uint8_t*>(data) + (size > 0 ? size : 0));
    }
  }
  ++p->total;
}

// A kit window that keeps the level messages it gets.
class LevelWindow : public CWnd {
 public:
  LevelWindow() {
    // Runs when the thread that made the window dispatches messages. The tests read the list on
    // that same thread, so it needs no lock.
    OnMessage(kPlayLevelMessage, [this](WPARAM w, LPARAM l) -> LRESULT {
      got.emplace_back(w, l);
      return 0;
    });
  }
  std::vector<std::pair<WPARAM, LPARAM>> got;
};

// One directory entry stands for one thread of this process, so the result includes the test
// thread itself.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Counts sign changes in 16-bit samples; from and samples are sample indexes, not bytes. The first
// sample only sets the starting sign, and zero counts as positive: 5, 0, -2, -1, 4 gives 2. The
// range is cut at the end of the data, and an odd last byte is ignored.
int ZeroCrossings(const std::vector<uint8_t>& pcm, size_t from, size_t samples) {
  int crossings = 0;
  int16_t last = 0;
  for (size_t i = from; i < from + samples && (i + 1) * 2 <= pcm.size(); ++i) {
    int16_t v = 0;
    std::memcpy(&v, &pcm[i * 2], 2);
    if (i > from && ((last < 0 && v >= 0) || (last >= 0 && v < 0))) ++crossings;
    last = v;
  }
  return crossings;
}

class AVTuningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mevo_tuning_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::SetRegistryRoot(dir.string());
    CConfig::Release();
    g_packets = 0;
    g_previews = &previews;
    AVIOSetSendCallback(&CountPacket);
    AVIOSetTestPreviewCallback(&RecordPreview);
    threadsBefore = ThreadCount();
  }
  void TearDown() override {
    // Has to come first: it ends a test still running, and the checks and the clearing of
    // callbacks below rely on nothing being active any more.
    CAVTuning::Release();
    EXPECT_EQ(CSourceEncode::Count(), 0);
    EXPECT_EQ(CVSourceEncode::Count(), 0);
    EXPECT_EQ(CSourceEncode::Device(), nullptr);
    EXPECT_EQ(CVSourceEncode::Device(), nullptr);
    EXPECT_EQ(AudioDecodePlayCount(), 0u);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, 3000));
    AVIOSetSendCallback(nullptr);
    AVIOSetTestPreviewCallback(nullptr);
    // Cleared only after the wait for the threads, because the callback reads this plain pointer
    // and the record it points to dies with the fixture.
    g_previews = nullptr;
    plat::media::ForgetCameraTable();
    plat::media::ForgetSoundBackend();
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir);
  }

  // The microphone hears a 1 kHz tone of amplitude 8000 (level 24).
  void UseToneMicrophone() {
    std::vector<BYTE> pcm;
    for (int i = 0; i < 8000 * 20; ++i) {
      // Eight samples make one period, and the quarter-sample shift keeps them off zero, so each
      // period has two clear sign changes, 2,000 a second.
      const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
      sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
    }
    sound_test::WriteAll(wavDir / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  }

  // The sound bytes of the newest out-N.wav; empty when there is none.
  std::vector<uint8_t> NewestPlayed() {
    std::string newest;
    // Newest means the highest number, not the file time. The loop does not stop at a gap, and it
    // looks at numbers 1 to 49 only.
    for (int n = 1; n < 50; ++n) {
      const std::string path = wavDir / ("out-" + std::to_string(n) + ".wav");
      if (fs::exists(path)) newest = path;
    }
    if (newest.empty()) return {};
    std::vector<BYTE> all = sound_test::ReadAll(newest);
    // The header is 12 bytes of RIFF and WAVE, 24 of format chunk and 8 of data chunk head, 44 in
    // all. A file no longer than that holds no sound yet.
    if (all.size() <= kWavHeader) return {};
    return std::vector<uint8_t>(all.begin() + kWavHeader, all.end());
  }
  size_t PlayedBytes() { return NewestPlayed().size(); }

  // Pumps the window kit for `ms` and says whether the newest output
  // stayed the same length all along.
  bool StaysQuiet(int ms) {
    // Measured before the clock moves, so sound written because of that step counts as noise. With
    // no output file at all both lengths are 0 and the answer is true.
    const size_t before = PlayedBytes();
    // On the test clock the sound would only move with it.
    if (plat::TestClock::Installed()) plat::TestClock::Advance(static_cast<DWORD>(ms));
    PumpFor(ms);
    return PlayedBytes() == before;
  }

  fs::path dir;
  sound_test::ScratchDir wavDir;
  Previews previews;
  int threadsBefore = 0;
};

TEST_F(AVTuningTest, DeviceListsCarryTheStoredDefaultAndOpenNothing) {
  UseToneMicrophone();
  CAVTuning* tuning = CAVTuning::Instance();
  EXPECT_EQ(tuning, CAVTuning::Instance());

  // Nothing stored: -1 in the second word.
  AVDeviceListBlock* first = tuning->GetDeviceList(3);
  ASSERT_NE(first, nullptr);
  EXPECT_GE(first->count, 1);
  EXPECT_EQ(first->reserved, -1);
  AVIOSetDefaultDevice(3, 2);
  int stored = 0;
  CConfig::Instance()->GetDefaultDevice(3, &stored);
  ASSERT_EQ(stored, 2);
  AVDeviceListBlock* second = tuning->GetDeviceList(3);
  // A repeated call for the same kind refills and returns the same block, so a pointer kept from
  // an earlier call shows the new contents.
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->reserved, 2);
  // Listing microphones does create the source encoder, but the next check shows that it is not
  // started.
  EXPECT_EQ(CSourceEncode::Count(), 1);
  EXPECT_EQ(CSourceEncode::GetStarted(nullptr, nullptr), 0);

  AVDeviceListBlock* speakers = tuning->GetDeviceList(2);
  ASSERT_NE(speakers, nullptr);
  ASSERT_EQ(speakers->count, static_cast<int32_t>(waveOutGetNumDevs()));
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(speakers->names[0], caps.szPname);
  // The default stored above was for kind 3 and must not show up in the speaker list.
  EXPECT_EQ(speakers->reserved, -1);

  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam A"}, {1, CameraEntry::Kind::kPattern, "Cam B"}});
  const int threads = ThreadCount();
  AVDeviceListBlock* cameras = tuning->GetDeviceList(1);
  ASSERT_NE(cameras, nullptr);
  EXPECT_EQ(cameras->count, 2);
  EXPECT_STREQ(cameras->names[0], "Cam A");
  EXPECT_STREQ(cameras->names[1], "Cam B");
  EXPECT_EQ(cameras->reserved, -1);
  // Listing opens no camera: no capture thread came.
  PumpFor(100);
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(previews.total.load(), 0);
  EXPECT_EQ(CVSourceEncode::GetStarted(nullptr, nullptr), 0);

  EXPECT_EQ(tuning->GetDeviceList(9), nullptr);
  EXPECT_EQ(tuning->GetDeviceList(0), nullptr);
}

TEST_F(AVTuningTest, CallsBeforeTheirTestDoNothing) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CAVTuning* tuning = CAVTuning::Instance();
  EXPECT_EQ(tuning->ShowVideoProperties(1, nullptr), 0);
  EXPECT_EQ(tuning->ShowVideoProperties(3, nullptr), 0);
  EXPECT_EQ(tuning->PlayTestSound(), 0);
  EXPECT_EQ(tuning->StopSpeakerTest(), 0);
  EXPECT_EQ(tuning->StartTest(nullptr, 4, 0), 0);
  EXPECT_EQ(tuning->StartTest(nullptr, 0, 0), 0);
  // Stopping a camera or microphone test that is not running still answers 1, unlike
  // StopSpeakerTest, which answers 0 with nothing to stop.
  EXPECT_EQ(tuning->StopTest(0, 1), 1);
  EXPECT_EQ(tuning->StopTest(0, 3), 1);
  EXPECT_EQ(CVSourceEncode::Count(), 0);
  EXPECT_EQ(CSourceEncode::Count(), 0);
}

TEST_F(AVTuningTest, TheMicrophoneTestLoopsBackShowsLevelsAndSendsNothing) {
  // The WAV microphone and speaker move sound as the tick moves: on the test
  // clock the test decides how much sound there is, however slow the machine.
  plat::ScopedTestClock clock(plat::TickCount());
  UseToneMicrophone();
  LevelWindow window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "level", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
  CAVTuning* tuning = CAVTuning::Instance();
  ASSERT_EQ(tuning->StartTest(window.GetSafeHwnd(), 3, 0), 1);
  EXPECT_EQ(CSourceEncode::Count(), 1);
  // Starts at 9 so that a call which leaves the outputs untouched cannot pass for the expected 0.
  int index = 9;
  int format = 9;
  EXPECT_EQ(CSourceEncode::GetStarted(&index, &format), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(format, 0);

  // The level messages arrive at the microphone's pace: from the start, one
  // for each 30 ms block of sound, 66 in two seconds. (The device drops what comes while no
  // buffer is queued: the test moves time no faster than blocks are taken.)
  const size_t start = window.got.size();
  for (size_t k = 1; k <= 66; ++k) {
    // One step is one block: 30 ms at 8000 Hz is 240 samples or 480 bytes. Sixty-six steps make
    // 1,980 ms, and each waits for its message before time moves on.
    plat::TestClock::Advance(30);
    ASSERT_TRUE(WaitFor([&] { return window.got.size() >= start + k; })) << k;
  }
  // The clock stands still here, so any surplus message has time to arrive and break the exact
  // count of 66.
  PumpFor(50);
  EXPECT_EQ(window.got.size() - start, 66u);
  for (size_t i = 2; i < window.got.size(); ++i) {
    EXPECT_EQ(window.got[i].first, 1u);
    EXPECT_NEAR(static_cast<double>(window.got[i].second), 24.0, 1.0);
  }
  {
    std::lock_guard<std::mutex> hold(previews.lock);
    ASSERT_GT(previews.audioLevels.size(), 50u);
    EXPECT_EQ(previews.audioWithData, 0);
    EXPECT_NEAR(static_cast<double>(previews.audioLevels.back()), 24.0, 1.0);
  }
  // The tone comes back out of the speaker: 2,000 zero crossings a second.
  const std::vector<uint8_t> played = NewestPlayed();
  ASSERT_GE(played.size(), 16000u * 1);
  // Looks at the last second only. The size check above also keeps the start index from wrapping
  // below zero: 16,000 bytes are 8,000 samples and start at 0, while 31,680 bytes are 15,840
  // samples and start at 7,840.
  const int crossings = ZeroCrossings(played, played.size() / 2 - 8000, 8000);
  EXPECT_NEAR(crossings, 2000, 100);
  // Test packets stay here.
  EXPECT_EQ(g_packets.load(), 0);
  // Packets were really encoded, so the zero sent above means they were held back and not that
  // none existed.
  EXPECT_GT(CSourceEncode::PacketsMade(), 20);

  // A second start restarts it with one test encoder.
  ASSERT_EQ(tuning->StartTest(window.GetSafeHwnd(), 3, 0), 1);
  EXPECT_EQ(CSourceEncode::Count(), 1);
  const size_t again = window.got.size();
  EXPECT_TRUE(WaitFor([&] {
    // Nothing else moves the test clock, so the wait condition has to push it on at each poll or
    // no further block would come.
    plat::TestClock::Advance(5);
    return window.got.size() > again + 10;
  }));

  EXPECT_EQ(tuning->StopTest(0, 3), 1);
  EXPECT_EQ(CSourceEncode::GetStarted(nullptr, nullptr), 0);
  EXPECT_EQ(CSourceEncode::Count(), 0);
  // Gives sound and messages already under way time to run out before silence is measured.
  plat::TestClock::Advance(200);
  PumpFor(200);
  EXPECT_TRUE(StaysQuiet(300));
  const size_t messages = window.got.size();
  plat::TestClock::Advance(100);
  PumpFor(100);
  EXPECT_EQ(window.got.size(), messages);
  EXPECT_EQ(g_packets.load(), 0);
}

TEST_F(AVTuningTest, TheSpeakerTestRepeatsTheBuiltInSoundUntilStopped) {
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  LevelWindow window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "level", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
  CAVTuning* tuning = CAVTuning::Instance();
  ASSERT_EQ(tuning->StartTest(window.GetSafeHwnd(), 2, 0), 1);

  // The built sound: RIFF/WAVE, PCM 8 kHz mono 16-bit, about 1.5 s.
  const std::vector<uint8_t>& image = tuning->TestSound();
  ASSERT_GT(image.size(), kWavHeader);
  const std::vector<BYTE> bytes(image.begin(), image.end());
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(sound_test::ReadLe16(bytes, 20), WAVE_FORMAT_PCM);
  EXPECT_EQ(sound_test::ReadLe16(bytes, 22), 1);
  EXPECT_EQ(sound_test::ReadLe32(bytes, 24), 8000u);
  EXPECT_EQ(sound_test::ReadLe16(bytes, 34), 16);
  EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
  const size_t dataBytes = sound_test::ReadLe32(bytes, 40);
  ASSERT_EQ(dataBytes + kWavHeader, bytes.size());
  // At 8000 samples of 2 bytes a second is 16,000 bytes, so the allowed range is 22,400 to 25,600
  // bytes.
  EXPECT_NEAR(static_cast<double>(dataBytes) / 16000.0, 1.5, 0.1);
  const std::vector<uint8_t> sound(image.begin() + kWavHeader, image.end());

  ASSERT_EQ(tuning->PlayTestSound(), 1);
  // This test runs on real time: two rounds of about 1.5 s take some 3 s, which the 4 s limit has
  // to cover.
  ASSERT_TRUE(WaitFor([&] { return PlayedBytes() >= 2 * sound.size(); }, 4000));
  const std::vector<uint8_t> played = NewestPlayed();
  // Twice, back to back, byte for byte.
  const auto at = std::search(played.begin(), played.end(), sound.begin(), sound.end());
  ASSERT_NE(at, played.end());
  const size_t offset = static_cast<size_t>(at - played.begin());
  // The sound need not begin at the first played byte, so the second copy must be known to fit
  // before the comparison below reads it.
  ASSERT_GE(played.size(), offset + 2 * sound.size());
  EXPECT_TRUE(std::equal(sound.begin(), sound.end(), played.begin() + static_cast<long>(offset + sound.size())));
  // The refill thread plays it: no level messages.
  PumpFor(50);
  EXPECT_TRUE(window.got.empty());

  EXPECT_EQ(tuning->StopSpeakerTest(), 1);
  PumpFor(200);
  EXPECT_TRUE(StaysQuiet(300));
}

TEST_F(AVTuningTest, TheCameraTestShowsFullSizePicturesAndSendsNothing) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam A"}});
  CAVTuning* tuning = CAVTuning::Instance();
  ASSERT_EQ(tuning->StartTest(nullptr, 1, 0), 1);
  int index = 9;
  int format = 9;
  EXPECT_EQ(CVSourceEncode::GetStarted(&index, &format), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(format, 1);

  // Waits for a few pictures first, so the camera's start-up time does not spoil the one-second
  // rate count.
  ASSERT_TRUE(WaitFor([&] { return previews.total.load() >= 3; }));
  const int first = previews.total.load();
  PumpFor(1000);
  // The pattern camera's own pace: 25 a second.
  EXPECT_NEAR(previews.total.load() - first, 25, 4);
  {
    std::lock_guard<std::mutex> hold(previews.lock);
    EXPECT_TRUE(previews.audioLevels.empty());
    ASSERT_FALSE(previews.frames.empty());
    std::vector<uint8_t> expected(230400);
    plat::media::DrawTestPattern(expected.data(), 320, 240, 0);
    for (const auto& frame : previews.frames) {
      ASSERT_EQ(frame.size(), 230400u);
      // The bars below the frame number's squares.
      const size_t bars = 320 * 3 * (240 - 16);
      // Each picture carries its own number, so only the part that does not change is compared
      // with picture 0: the first 224 of 240 rows in memory, 320 * 3 * 224 = 215,040 bytes. The
      // last 16 rows are left out.
      EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<long>(bars), frame.begin()));
    }
  }
  EXPECT_EQ(g_packets.load(), 0);
  EXPECT_EQ(tuning->ShowVideoProperties(1, nullptr), 0);

  EXPECT_EQ(tuning->StopTest(0, 1), 1);
  // Read right after the stop. At 25 pictures a second a camera still running would add about five
  // in the next 200 ms.
  const int last = previews.total.load();
  PumpFor(200);
  EXPECT_EQ(previews.total.load(), last);
  EXPECT_EQ(CVSourceEncode::GetStarted(nullptr, nullptr), 0);
  EXPECT_EQ(CVSourceEncode::Count(), 0);
}

TEST_F(AVTuningTest, ACameraThatIsMissingFailsTheTestAndLeavesTheOthers) {
  UseToneMicrophone();
  plat::media::SetCameraTable({});
  CAVTuning* tuning = CAVTuning::Instance();
  EXPECT_EQ(tuning->GetDeviceList(1), nullptr);
  // With an empty camera table the start answers 0, and the microphone test that follows must
  // still work. It is given no window, so only previews show its progress.
  EXPECT_EQ(tuning->StartTest(nullptr, 1, 0), 0);
  ASSERT_EQ(tuning->StartTest(nullptr, 3, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return previews.total.load() > 5; }));
  EXPECT_EQ(tuning->StopTest(0, 3), 1);
}

TEST_F(AVTuningTest, ReleaseDuringAMicrophoneTestEndsEveryCallback) {
  UseToneMicrophone();
  LevelWindow window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "level", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
  ASSERT_EQ(CAVTuning::Instance()->StartTest(window.GetSafeHwnd(), 3, 0), 1);
  // Both outlets, window messages and previews, must be busy before the release, or their later
  // silence would prove nothing.
  ASSERT_TRUE(WaitFor([&] { return window.got.size() > 5 && previews.total.load() > 5; }));
  // Released without a StopTest first, so the release itself has to end the running test.
  CAVTuning::Release();
  EXPECT_FALSE(CAVTuning::Exists());
  // Messages already posted may still come in once.
  PumpFor(50);
  const int previewsAfter = previews.total.load();
  const size_t messagesAfter = window.got.size();
  EXPECT_TRUE(StaysQuiet(300));
  EXPECT_EQ(previews.total.load(), previewsAfter);
  EXPECT_EQ(window.got.size(), messagesAfter);
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }, 3000));
}

}  // namespace
}  // namespace mevo
