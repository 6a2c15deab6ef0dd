// The pipeline's entry: capture senders and decode-plays asked for and
// released, the callbacks, and the unload step.
#include "avengine/pipeline/AVIOManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/registry/WinReg.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;

// Drives the pipeline's entry functions with real capture threads on a swapped-in sound device and
// judges them mainly by counts of live senders, decode-plays, capture threads and capture unions.
// Packets and levels come in on pipeline threads, so the two callbacks only bump atomics that the
// tests poll. The fixture gives each test an emptied registry directory and zeroed counters, and
// its TearDown expects no sender, capture thread or union to be left, so a test must release what
// it creates. The request 2, 1, 1, 0 is the one that works with a usable device.
std::atomic<int> g_packets{0};
std::atomic<int> g_previews{0};

void CountPacket(int, int, const char*, int) { ++g_packets; }
void CountPreview(short*, int, int) { ++g_previews; }

// Has no devices and refuses an open with MMSYSERR_BADDEVICEID, leaving the stream pointer unset,
// so a capture start fails at the device step whatever hardware the machine has.
class NoInputBackend : public plat::media::SoundBackend {
 public:
  UINT Count(plat::media::Direction) override { return 0; }
  bool Name(plat::media::Direction, UINT, std::string&) override { return false; }
  MMRESULT Open(plat::media::Direction, UINT, const plat::media::PcmFormat&, bool,
                std::unique_ptr<plat::media::SoundStream>&) override {
    return MMSYSERR_BADDEVICEID;
  }
};

// Counts the entries of /proc/self/task, one for each thread of this process, the caller included.
// This is Linux only, and the number is useful just for comparing before and after.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class AVIOManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mevo_avio_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::SetRegistryRoot(dir.string());
    // Comes after the registry root has moved, so a config object held from an earlier root is not
    // carried into this test.
    CConfig::Release();
    g_packets = 0;
    g_previews = 0;
    AVIOSetSendCallback(&CountPacket);
    AVIOSetLocalPreviewCallback(&CountPreview);
  }
  void TearDown() override {
    AVIOSetSendCallback(nullptr);
    AVIOSetLocalPreviewCallback(nullptr);
    EXPECT_EQ(AudioSenderCount(), 0u);
    EXPECT_EQ(CAudioCapThread::LiveCount(), 0);
    EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
    plat::media::ForgetSoundBackend();
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir);
  }

  void UseToneMicrophone() {
    std::vector<BYTE> pcm;
    for (int i = 0; i < 8000 * 10; ++i) {
      // At 8000 Hz a 1 kHz period is 8 samples. The quarter-sample shift keeps them off zero:
      // sample 0 is 1561, sample 2 is 7846 and sample 4 is -1561, where an unshifted tone would
      // give 0 at samples 0 and 4.
      const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
      sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
    }
    sound_test::WriteAll(wavDir / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  }

  fs::path dir;
  sound_test::ScratchDir wavDir;
};

TEST_F(AVIOManagerTest, RequestsThatCannotBeMetMakeNothing) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CAVIOManager* manager = CAVIOManager::Instance();
  EXPECT_EQ(manager, CAVIOManager::Instance());
  struct Case {
    int media, codec, source, flag;
  };
  // Against the working 2, 1, 1, 0 the first three cases each change one field: media 5, codec 9,
  // source 7. The trace number tells them apart, as 5101, 2901 and 2107.
  for (const Case& c : {Case{5, 1, 1, 0}, Case{2, 9, 1, 0}, Case{2, 1, 7, 0}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(c.media * 1000 + c.codec * 100 + c.source);
    EXPECT_EQ(manager->CreateCaptureSender(c.media, c.codec, c.source, c.flag), nullptr);
    EXPECT_EQ(AudioSenderCount(), 0u);
    EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
  }
  // No codec for the decode-play either: nothing stays registered.
  EXPECT_EQ(AVIOCreateDecodePlay(2, 9, 1, 0, nullptr), nullptr);
  EXPECT_EQ(AudioDecodePlayCount(), 0u);
}

TEST_F(AVIOManagerTest, AMicrophoneThatDoesNotStartGivesNoSender) {
  plat::media::InstallSoundBackend(std::make_shared<NoInputBackend>());
  // The same request succeeds in other tests, so the null comes from the device and not from the
  // arguments.
  EXPECT_EQ(CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0), nullptr);
  EXPECT_EQ(AudioSenderCount(), 0u);
  EXPECT_TRUE(WaitFor([] { return CAudioCapThread::LiveCount() == 0; }, 2000));
}

TEST_F(AVIOManagerTest, EqualRequestsShareASenderAndTheMicrophoneStopsAtTheLastRelease) {
  UseToneMicrophone();
  CCaptureEnc* first = CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0);
  ASSERT_NE(first, nullptr);
  CCaptureEnc* second = CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(AudioSenderCount(), 1u);
  ASSERT_TRUE(WaitFor([] { return g_packets > 3; }));
  EXPECT_EQ(AVIOReleaseSender(first), 0);
  // The other user still hears its microphone.
  const int packets = g_packets;
  EXPECT_TRUE(WaitFor([&] { return g_packets > packets + 5; }));
  EXPECT_EQ(AudioSenderCount(), 1u);
  EXPECT_EQ(AVIOReleaseSender(second), 0);
  EXPECT_EQ(AudioSenderCount(), 0u);
  // Taken after the last release. A packet holds 30 ms of sound, so a microphone still running
  // would add about five in the 150 ms that follow.
  const int last = g_packets;
  testing_support::PumpFor(150);
  EXPECT_EQ(g_packets, last);
}

TEST_F(AVIOManagerTest, ANullSendCallbackStopsPacketsButNotTheLevels) {
  UseToneMicrophone();
  EXPECT_EQ(AVIOSetSendCallback(nullptr), 0);
  EXPECT_EQ(AVIOTestSendCallback(), nullptr);
  CCaptureEnc* sender = CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0);
  ASSERT_NE(sender, nullptr);
  // More than ten levels show that blocks did pass through the capture thread, so the zero packets
  // below are not just an early look.
  EXPECT_TRUE(WaitFor([] { return g_previews > 10; }));
  EXPECT_EQ(g_packets, 0);
  EXPECT_EQ(AVIOReleaseSender(sender), 0);
}

TEST_F(AVIOManagerTest, ReleasesOfNullAndOfStrangers) {
  EXPECT_EQ(AVIOReleaseSender(nullptr), 0);
  EXPECT_EQ(AVIOReleaseDecodePlay(nullptr), 0);
  // Built on the stack and not registered by a create call, so the release answers 1 and has to
  // leave it alone: its storage belongs to this function.
  CADecodePlay stranger(AVIOMediaDesc{2, 1, 1, 0});
  EXPECT_EQ(AVIOReleaseDecodePlay(&stranger), 1);
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CDecodePlay* play = AVIOCreateDecodePlay(2, 1, 1, 0, nullptr);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(AudioDecodePlayCount(), 1u);
  EXPECT_EQ(AVIOReleaseDecodePlay(play), 0);
  EXPECT_EQ(AudioDecodePlayCount(), 0u);
}

TEST_F(AVIOManagerTest, SettingsAndTestCallbacksAreKept) {
  EXPECT_NE(AVIOSetDefaultDevice(3, 2), 0);
  int stored = -1;
  CConfig::Instance()->GetDefaultDevice(3, &stored);
  EXPECT_EQ(stored, 2);
  AVIOSetTestPreviewCallback(&CountPreview);
  EXPECT_EQ(AVIOTestPreviewCallback(), &CountPreview);
  AVIOSetTestPreviewCallback(nullptr);
  EXPECT_EQ(AVIOTestPreviewCallback(), nullptr);
  EXPECT_EQ(AVIOTestSendCallback(), &CountPacket);
  AVIOUninitialize();
}

// Runs last in the file: the unload step leaves the factory manager empty
// until the load state is restored.
TEST_F(AVIOManagerTest, ZzTheUnloadStepLeavesNoPipelineThreadAndMayRunTwice) {
  const int before = ThreadCount();
  UseToneMicrophone();
  CCaptureEnc* sender = CAVIOManager::Instance()->CreateCaptureSender(2, 1, 1, 0);
  ASSERT_NE(sender, nullptr);
  CDecodePlay* play = AVIOCreateDecodePlay(2, 1, 1, 0, nullptr);
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(WaitFor([] { return g_packets > 3; }));
  // Shows that the pipeline did add threads; without it the later drop to the old count would
  // prove nothing.
  EXPECT_GT(ThreadCount(), before);
  AVIOReleaseSender(sender);
  AVIOReleaseDecodePlay(play);
  TeardownPipeline();
  TeardownPipeline();
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= before; }, 5000)) << ThreadCount() << " vs " << before;
  CAVIOFactoryManager::RestoreLoadStateForTest();
  // Making a codec again checks that the factory is usable for whatever runs next in this process.
  ICodecBase* codec = CAVIOFactoryManager::Instance()->CreateCodec(1, 1);
  ASSERT_NE(codec, nullptr);
  codec->Release();
}

}  // namespace
}  // namespace mevo
