/*
 * Drives the manager's sound path from both ends and checks what comes out. Decoded frames go in
 * through OnDecodeAudioData, pass a ring per endpoint and a mixer when two endpoints are
 * registered, and reach a playback device. Captured frames go in through InputAudioData and come
 * back through the endpoints' SendAudioData. The fixture binds the settings and the sound backend,
 * and registering the first endpoint starts a session, which the tests end before their endpoints
 * leave scope. The last tests cover how inputs, effects and windows enter themselves with the
 * manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/avdevices/AVIOAudioRec.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/AVIOInputBases.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "platform/core/Tick.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/sys/Thread.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// An absent key answers 0 and leaves *value alone. No answer is made up for the capture device
// here, so a registration that asks for capture does get a microphone from the null backend.
class TableHost : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    *value = it->second;
    return 1;
  }
  std::map<std::string, int> values;
};

// Keeps the audio frames the manager hands over.
class SendingEndpoint : public IAVIOCustomBase {
 public:
  explicit SendingEndpoint(unsigned int id) : IAVIOCustomBase(id) {}
  // An ASSERT that fails returns from the test before its unregister calls, and the manager would
  // keep a pointer to a dead local. After a normal unregistration the manager pointer is already
  // null and nothing happens here.
  ~SendingEndpoint() override {
    if (CAVIODevManager* m = GetAVIODevManager()) m->unRegisterAVIOCustom(GetID());
  }
  // Mixed input is sent from the mixer's thread while the test reads, hence the lock. The value of
  // sent on entry is stored before it is overwritten, so a test can see what the manager passed
  // in.
  int SendAudioData(unsigned int& sent, unsigned char seq, char*, unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    frames.push_back({seq, len, sent});
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  struct Frame {
    unsigned char seq;
    unsigned int len;
    unsigned int sentBefore;
  };
  // Returns a copy, so a caller can index the frames without holding the lock while more arrive.
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> hold(lock);
    return frames;
  }

 private:
  std::mutex lock;
  std::vector<Frame> frames;
};

class MediaInput : public IAVIOAudioInputBase {
 public:
  // The base constructor asks the manager for an id and registers the input, so merely declaring
  // one changes what the manager captures from. With a null manager the id stays 0.
  explicit MediaInput(CAVIODevManager* m) : IAVIOAudioInputBase(m, nullptr) {}
  int InitAudioInput() override { return ++started, 1; }
  int DestroyAudioInput() override { return ++stopped, 1; }
  int started = 0, stopped = 0;
};

// The default 1280 bytes are 640 samples of 16 bits. With an odd size the last byte stays zero,
// since the loop writes whole samples only.
std::vector<char> Constant(int16_t value, int bytes = 1280) {
  std::vector<char> pcm(static_cast<size_t>(bytes));
  for (int i = 0; i + 1 < bytes; i += 2) std::memcpy(&pcm[static_cast<size_t>(i)], &value, 2);
  return pcm;
}

// The index counts samples, not bytes: index 639 reads bytes 1278 and 1279.
int16_t SampleAt(const char* pcm, int index) {
  int16_t v;
  std::memcpy(&v, pcm + 2 * index, 2);
  return v;
}

class LevelWnd : public CWnd {
 public:
  LevelWnd() {
    OnMessage(WM_AVIO_AUDIO, [this](WPARAM w, LPARAM) -> LRESULT {
      levels.push_back(w);
      return 0;
    });
  }
  std::vector<WPARAM> levels;
};

class AudioPathTest : public ::testing::Test {
 protected:
  // Codec and picture size are chosen before any endpoint registers, because a running session
  // keeps the ones it started with. Size 1 is 176 by 144.
  void SetUp() override {
    plat::media::SetSoundBackend("null");
    SetAVIOHost(&host);
    M().SetAudioCodec("SPEEXSTEREO", nullptr);
    M().SetVideoSize(1);
  }
  // The manager is released first, while the clock, host and backend it worked with are still in
  // place. Not every test installs the clock, hence the check.
  void TearDown() override {
    CAVIODevManager::Release();
    if (plat::TestClock::Installed()) plat::TestClock::Uninstall();
    SetAVIOHost(nullptr);
    plat::media::SetSoundBackend("null");
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }
  CAVIODevManagerProbe P() { return CAVIODevManagerProbe(M()); }

  ScratchRegistry registry;
  TableHost host;
};

// A mixing step starts when either ring reaches two frames and takes one frame from each. The
// spare frame lets one endpoint run slightly ahead of the other.
TEST_F(AudioPathTest, TwoEndpointsAreMixedOnceARingHoldsTwoFrames) {
  const std::string dir = registry.dir() + "/sound";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + dir));
  SendingEndpoint a(1), b(2);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().RegisterAVIOCustom(2, &b, 9, 0, 1);
  ASSERT_TRUE(P().Mixer());
  std::vector<char> up30 = Constant(30000), up10 = Constant(10000), down30 = Constant(-30000),
                    down10 = Constant(-10000);
  M().OnDecodeAudioData(2, 10, up10.data(), 1280);
  M().OnDecodeAudioData(1, 10, up30.data(), 1280);
  // One frame in each ring: nothing is mixed yet.
  PumpFor(50);
  EXPECT_EQ(P().Ring(1)->Frames(), 1);
  EXPECT_EQ(P().Ring(2)->Frames(), 1);
  M().OnDecodeAudioData(2, 10, down10.data(), 1280);
  // Ring 2 reached two frames, so 30000 and 10000 were taken together, leaving none in ring 1 and
  // the -10000 frame in ring 2.
  ASSERT_TRUE(WaitFor([&] { return P().Ring(1)->Frames() == 0 && P().Ring(2)->Frames() == 1; }));
  M().OnDecodeAudioData(1, 10, down30.data(), 1280);
  // The first of these two only levels the rings at one frame each; this second one sets off the
  // next step, -30000 with -10000.
  M().OnDecodeAudioData(1, 10, down30.data(), 1280);
  ASSERT_TRUE(WaitFor([&] { return P().Ring(2)->Frames() == 0 && P().Ring(1)->Frames() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return P().Pending() == 0; }));
  // Five calls reported 10 received bytes each; the count follows that argument, not the 1280
  // decoded bytes.
  EXPECT_EQ(M().GetDataRcv(), 50u);
  M().unRegisterAVIOCustom(2);
  M().unRegisterAVIOCustom(1);

  std::vector<BYTE> bytes;
  plat::media::WavInfo info;
  ASSERT_TRUE(plat::media::ReadWavFile(dir + "/out-1.wav", bytes, info));
  // Two mixed frames of 1280 bytes. The last -30000 frame stayed alone in ring 1 and was never
  // mixed.
  ASSERT_EQ(info.dataBytes, 2560u);
  const char* pcm = reinterpret_cast<const char*>(bytes.data() + info.dataOffset);
  // 30000 + 10000 = 40000 is held at 32767, and in the second frame -40000 at -32768. A sum that
  // wrapped would change sign instead.
  for (int i = 0; i < 640; ++i) ASSERT_EQ(SampleAt(pcm, i), 32767) << i;
  for (int i = 640; i < 1280; ++i) ASSERT_EQ(SampleAt(pcm, i), -32768) << i;
}

TEST_F(AudioPathTest, OneEndpointQueuesAtMostSixFramesAndARefusedPostIsNotCounted) {
  // Installed before the session opens its device. Time then moves only by Advance, so no queued
  // buffer finishes by itself.
  plat::TestClock::Install(1000);
  SendingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  std::vector<char> frame = Constant(1000);
  // A single endpoint has no mixer, so its frames go straight to playback. The seventh finds six
  // pending and is dropped.
  for (int i = 0; i < 7; ++i) M().OnDecodeAudioData(1, 5, frame.data(), 1280);
  EXPECT_EQ(P().Pending(), 6);
  PumpFor(50);
  EXPECT_EQ(P().Pending(), 6);
  // The clock moves: the device plays and hands the buffers back.
  ASSERT_TRUE(WaitFor([&] {
    plat::TestClock::Advance(20);
    return P().Pending() == 0;
  }));
  // A new frame is accepted after the drain, which shows that finished buffers really free their
  // places under the limit.
  M().OnDecodeAudioData(1, 5, frame.data(), 1280);
  EXPECT_EQ(P().Pending(), 1);
  ASSERT_TRUE(WaitFor([&] {
    plat::TestClock::Advance(20);
    return P().Pending() == 0;
  }));
  // The playback thread ends: a frame that cannot be posted is not pending.
  ASSERT_TRUE(plat::PostThreadMessage(P().PlayThread(), WM_QUIT));
  // WM_QUIT is only posted, so the thread may still take frames for a moment. Sending before it
  // has ended would make the count below uncertain.
  ASSERT_TRUE(WaitFor([&] { return !P().PlayThreadRunning(); }));
  for (int i = 0; i < 7; ++i) M().OnDecodeAudioData(1, 5, frame.data(), 1280);
  EXPECT_EQ(P().Pending(), 0);
  // 7 + 1 + 7 calls of 5 bytes give 75: dropped and refused frames still count as received.
  EXPECT_EQ(M().GetDataRcv(), 75u);
  M().unRegisterAVIOCustom(1);
}

// In the default mode one input replaces the microphone: it is paused, not destroyed, and goes on
// when that input ends.
TEST_F(AudioPathTest, AMediaInputReplacesTheMicrophoneWhileItIsRegistered) {
  plat::TestClock::Install(1000);
  SendingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  CAVIOAudioRec* mic = P().Microphone();
  ASSERT_NE(mic, nullptr);
  EXPECT_TRUE(mic->IsRunning());
  EXPECT_EQ(mic->GetAudioInputID(), 1);
  {
    MediaInput media(&M());
    EXPECT_EQ(media.GetAudioInputID(), 2);
    EXPECT_EQ(M().FindRegisterAudioInputBase(2), 1);
    EXPECT_FALSE(mic->IsRunning());
    {
      // A third input is refused and its end leaves the microphone paused,
      // by its destructor or by a direct unregistration of its id.
      MediaInput third(&M());
      // It gets the next free id, 3, but is not entered because the media input already holds the
      // replacing place. Its end must therefore not wake the microphone.
      EXPECT_EQ(third.GetAudioInputID(), 3);
      EXPECT_EQ(M().FindRegisterAudioInputBase(3), 0);
    }
    EXPECT_FALSE(mic->IsRunning());
    M().unRegisterAudioInputBase(3);
    EXPECT_FALSE(mic->IsRunning());
    EXPECT_EQ(M().FindRegisterAudioInputBase(2), 1);
  }
  // The same object runs again, so the pointer taken earlier stays good until the session ends.
  EXPECT_EQ(P().Microphone(), mic);
  EXPECT_TRUE(mic->IsRunning());
  M().unRegisterAVIOCustom(1);
  EXPECT_EQ(P().Microphone(), nullptr);
}

TEST_F(AudioPathTest, MixModeSumsTheMicrophoneAndAnInput) {
  // The clock is never advanced. The exact frame counts below hold only while the microphone
  // delivers nothing of its own.
  plat::TestClock::Install(1000);
  SendingEndpoint a(1), b(2);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  M().RegisterAVIOCustom(2, &b, 9, 0, 1);
  // Set before the media input exists; in the default mode its constructor would pause the
  // microphone.
  M().SetAudioInputMode(1);
  EXPECT_EQ(M().GetAudioInputMode(), 1);
  CAVIOAudioRec* mic = P().Microphone();
  ASSERT_NE(mic, nullptr);
  EXPECT_TRUE(mic->IsRunning());
  MediaInput media(&M());
  const unsigned long micId = static_cast<unsigned long>(mic->GetAudioInputID());
  const unsigned long mediaId = static_cast<unsigned long>(media.GetAudioInputID());
  EXPECT_TRUE(mic->IsRunning());
  EXPECT_TRUE(P().InputMixer());
  std::vector<char> up30 = Constant(30000), up10 = Constant(10000);
  // The microphone's second frame sets the mixer off.
  M().InputAudioData(micId, up30.data(), 1280);
  M().InputAudioData(mediaId, up10.data(), 1280);
  M().InputAudioData(micId, up30.data(), 1280);
  // The mixer's thread sends the frame, so the test has to wait. Endpoint b registered without
  // capture and still gets it.
  ASSERT_TRUE(WaitFor([&] { return a.Frames().size() == 1 && b.Frames().size() == 1; }));
  // The microphone gave two frames and the media input one; one of each was used, 30000 + 10000
  // held at 32767.
  EXPECT_EQ(P().InputRing(static_cast<uint32_t>(micId))->Frames(), 1);
  EXPECT_EQ(P().InputRing(static_cast<uint32_t>(mediaId))->Frames(), 0);
  unsigned len = 0;
  const char* local = M().GetLocalAudio(len);
  ASSERT_EQ(len, 1280u);
  for (int i = 0; i < 640; ++i) ASSERT_EQ(SampleAt(local, i), 32767) << i;
  // The same encoded frame and sequence byte for both endpoints.
  EXPECT_EQ(a.Frames()[0].seq, b.Frames()[0].seq);
  EXPECT_EQ(a.Frames()[0].len, b.Frames()[0].len);
  EXPECT_GT(a.Frames()[0].len, 0u);
  M().unRegisterAVIOCustom(2);
  M().unRegisterAVIOCustom(1);
}

TEST_F(AudioPathTest, WithSendingOffEndpointsSeeTheSequenceAdvanceWithoutData) {
  plat::TestClock::Install(1000);
  SendingEndpoint a(1), b(2);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  M().RegisterAVIOCustom(2, &b, 9, 0, 1);
  LevelWnd level;
  ASSERT_TRUE(level.CreateEx(0, nullptr, "level", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  M().SetLocalAudioRcvWnd(level.GetSafeHwnd());
  const unsigned long micId = static_cast<unsigned long>(P().Microphone()->GetAudioInputID());

  // A ramp from -20,000 to 12,345: the level is its largest sample.
  std::vector<char> ramp(1280);
  // Runs from -20000 at i = 0 to -20000 + 32345 = 12345 at i = 639. The lowest sample is larger in
  // size than the highest, so a level taken from absolute values would give 20000 and fail.
  for (int i = 0; i < 640; ++i) {
    const auto v = static_cast<int16_t>(-20000 + (32345 * i) / 639);
    std::memcpy(&ramp[static_cast<size_t>(2 * i)], &v, 2);
  }
  ASSERT_EQ(SampleAt(ramp.data(), 639), 12345);
  // Starting at 254 makes three sends cross the end of the byte: 254, 255, 0.
  CAVIODevManagerProbe::SetAudioSeq(254);
  M().InputAudioData(micId, ramp.data(), 1280);
  ASSERT_TRUE(WaitFor([&] { return level.levels.size() == 1; }));
  EXPECT_EQ(level.levels[0], 12345u);
  ASSERT_EQ(a.Frames().size(), 1u);
  EXPECT_EQ(a.Frames()[0].seq, 254);
  // Each endpoint starts from nothing sent.
  EXPECT_EQ(b.Frames()[0].sentBefore, 0u);
  EXPECT_EQ(M().GetDataSend(), 2 * a.Frames()[0].len);

  // Endpoints are still called for each capture, with length 0, so the sequence byte keeps moving.
  M().SetAudioRec(0);
  M().InputAudioData(micId, ramp.data(), 1280);
  M().InputAudioData(micId, ramp.data(), 1280);
  // No wait is needed: without the input mixer the endpoints are called before InputAudioData
  // returns.
  const auto frames = a.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].seq, 255);
  EXPECT_EQ(frames[1].len, 0u);
  EXPECT_EQ(frames[2].seq, 0);
  EXPECT_EQ(frames[2].len, 0u);
  // Gives a stray level message time to arrive before the count is checked.
  PumpFor(30);
  EXPECT_EQ(level.levels.size(), 1u);  // no level while sending is off

  // A delivery larger than the local frame is dropped whole.
  std::vector<char> huge(16002, 1);
  M().InputAudioData(micId, huge.data(), 16002);
  // Not even an empty frame goes out, unlike when sending is off.
  EXPECT_EQ(a.Frames().size(), 3u);
  M().unRegisterAVIOCustom(2);
  M().unRegisterAVIOCustom(1);
}

// The direct step needs no second frame and has its own limit: 30000 + 10000 gives 32000, where
// the mixer's thread gives 32767.
TEST_F(AudioPathTest, TheMixingStepWithoutAThreadClampsTighter) {
  SendingEndpoint a(1), b(2);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().RegisterAVIOCustom(2, &b, 9, 0, 1);
  // The step alone: the thread would mix as soon as a ring holds two frames.
  P().StopMixer();
  std::vector<char> up30 = Constant(30000), up10 = Constant(10000);
  M().OnDecodeAudioData(1, 1, up30.data(), 1280);
  M().OnDecodeAudioData(2, 1, up10.data(), 1280);
  P().MixOnce();
  EXPECT_EQ(P().Ring(1)->Frames(), 0);
  EXPECT_EQ(P().Ring(2)->Frames(), 0);
  EXPECT_EQ(P().MixedSample(0), 32000);
  M().unRegisterAVIOCustom(2);
  M().unRegisterAVIOCustom(1);
}

TEST_F(AudioPathTest, DeviceFormats) {
  M().SetAudioStereo();
  EXPECT_EQ(M().GetAudioFormat().nSamplesPerSec, 44100u);
  EXPECT_EQ(M().GetAudioFormat().nAvgBytesPerSec, 88200u);
  WAVEFORMATEX mono{};
  mono.wFormatTag = WAVE_FORMAT_PCM;
  mono.nChannels = 1;
  mono.nSamplesPerSec = 8000;
  mono.wBitsPerSample = 16;
  // The one-channel format goes in between so that the two channels checked at the end must come
  // from SetAudioMono and not be left over.
  M().SetAudioFormat(mono);
  EXPECT_EQ(M().GetAudioFormat().nChannels, 1);
  M().SetAudioMono();
  EXPECT_EQ(M().GetAudioFormat().nSamplesPerSec, 16000u);
  EXPECT_EQ(M().GetAudioFormat().nAvgBytesPerSec, 32000u);
  EXPECT_EQ(M().GetAudioFormat().nChannels, 2);
}

// ---- Input, effect and window bases ----

TEST_F(AudioPathTest, ATenthInputGetsIdZeroAndStaysOutWhileAnotherHasIt) {
  // Id 0 means that ids 1 to 9 are taken, yet the registry accepts it as a key. Two inputs can
  // thus share id 0, and the end of one must not remove the other.
  SendingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().SetAudioInputMode(1);
  MediaInput first(nullptr);  // inert without a manager
  EXPECT_EQ(first.GetAudioInputID(), 0);
  M().RegisterAudioInputBase(0, &first);
  ASSERT_EQ(M().FindRegisterAudioInputBase(0), 1);
  std::vector<std::unique_ptr<MediaInput>> inputs;
  for (int i = 1; i <= 9; ++i) {
    inputs.push_back(std::make_unique<MediaInput>(&M()));
    EXPECT_EQ(inputs.back()->GetAudioInputID(), i);
    EXPECT_EQ(M().FindRegisterAudioInputBase(static_cast<unsigned long>(i)), 1);
  }
  {
    MediaInput tenth(&M());
    EXPECT_EQ(tenth.GetAudioInputID(), 0);
  }
  // The tenth's end left the other id-0 input registered.
  EXPECT_EQ(M().FindRegisterAudioInputBase(0), 1);
  // Each destructor takes its own input out of the registry.
  inputs.clear();
  EXPECT_EQ(M().FindRegisterAudioInputBase(1), 0);
  // This input has no manager to call from its destructor, so it is taken out by hand before it
  // leaves scope.
  M().unRegisterAudioInputBase(0);
  M().unRegisterAVIOCustom(1);
}

class VideoInput : public IAVIOVideoInputBase {
 public:
  VideoInput(CAVIODevManager* m, int type) : IAVIOVideoInputBase(m, type, nullptr) {}
  int InitVideoInput() override { return 1; }
  int DestroyVideoInput() override { return 1; }
  int SetVideoInputFrame(int) override { return 1; }
};

// Type 1 keeps frames in the input's own buffer; type 0 hands them to the manager as the local
// picture.
TEST_F(AudioPathTest, AnOverlayKeepsWholeFramesAndAsAPrimaryInputFeedsTheManager) {
  SendingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  VideoInput overlay(&M(), 1);
  EXPECT_EQ(overlay.GetVideoInputID(), 1);
  // Replace mode enters no overlay; the overlay still keeps its own frames.
  EXPECT_EQ(M().FindRegisterVideoInputBase(1), 0);
  EXPECT_EQ(overlay.GetVideoInputPos(), 3);
  EXPECT_EQ(overlay.GetVideoInputFactor(), 0.5);
  EXPECT_EQ(overlay.GetVideoInputMaskColor(), 0u);
  EXPECT_EQ(overlay.GetVideoInputAlpha(), 100);
  const int image = 176 * 144 * 3;
  ASSERT_NE(overlay.GetVideoData(), nullptr);
  std::vector<char> frame(static_cast<size_t>(image), 9);
  // One byte short of 176 * 144 * 3 = 76032: the frame is ignored whole and the buffer keeps its
  // zeros.
  overlay.InputVideoData(frame.data(), image - 1);
  EXPECT_EQ(overlay.GetVideoData()[0], 0);
  overlay.InputVideoData(frame.data(), image);
  EXPECT_EQ(overlay.GetVideoData()[image - 1], 9);

  overlay.SetVideoInputType(0);
  EXPECT_EQ(overlay.GetVideoData(), nullptr);
  // Raised before the frame and found lowered after it: the frame the manager takes uses up the
  // flag.
  CAVIODevManager::s_bVideoPace = 1;
  std::vector<char> next(static_cast<size_t>(image), 5);
  overlay.InputVideoData(next.data(), image);
  unsigned len = 0;
  const char* local = M().GetLocalVideo(len);
  ASSERT_EQ(len, static_cast<unsigned>(image));
  EXPECT_EQ(local[0], 5);
  EXPECT_EQ(local[image - 1], 5);
  EXPECT_EQ(CAVIODevManager::s_bVideoPace.load(), 0);

  // The lock is the one every video input shares.
  VideoInput another(nullptr, 0);
  EXPECT_EQ(overlay.Lock(0), 1);
  std::atomic<int> other{-1};
  // A second thread has to try, since these named locks let the thread that holds them in again.
  // It gives up after its timeout and gets 0.
  std::thread t([&] { other = another.Lock(10); });
  t.join();
  EXPECT_EQ(other.load(), 0);
  overlay.Unlock(0);
  M().unRegisterAVIOCustom(1);
}

// At x = 1.5 the point lies halfway between pixels 1 and 2. For 0 and 255 the horizontal blend is
// about 127 and the vertical one, with a single row, stays 0, so the mean is 63. The reverse
// averages 127 and 255 to 191.
TEST(InputBases, WeightedColourIsTheMeanOfBothInterpolations) {
  struct Case {
    BYTE here, right;
    BYTE expected;
  };
  const Case cases[] = {{0, 255, 63}, {255, 0, 191}, {100, 100, 100}};
  for (const Case& c : cases) {
    RGBX pixels[3];
    pixels[1] = {c.here, c.here, c.here, 9};
    pixels[2] = {c.right, c.right, c.right, 9};
    const RGBX got = IAVIOVideoProcessorBase::CalcWeightedColor(pixels, CSize(3, 1), 1.5, 0);
    EXPECT_EQ(got.red, c.expected);
    EXPECT_EQ(got.green, c.expected);
    EXPECT_EQ(got.blue, c.expected);
    EXPECT_EQ(got.spare, 0);
  }
  RGBX pixels[4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
  // Points outside are pulled to the edge: x = -1 becomes 0 and y = 1.7 becomes 1, which is pixel
  // 1 * 2 + 0 = 2, whose red is 7.
  const RGBX corner = IAVIOVideoProcessorBase::CalcWeightedColor(pixels, CSize(2, 2), -1, 1.7);
  EXPECT_EQ(corner.red, 7);
}

TEST_F(AudioPathTest, EffectsAndWindowsRegisterThemselves) {
  // Overrides nothing, so the size and pixel checks below test the base's defaults: same size,
  // pixels copied.
  class Effect : public IAVIOVideoProcessorBase {
   public:
    explicit Effect(CAVIODevManager* m) : IAVIOVideoProcessorBase(m, 0) {}
  };
  {
    // It is given id 1 but does not occupy it, so the effect made during the session gets 1 again
    // and the next free id is 2.
    Effect idle(&M());  // no session: never registered
    EXPECT_EQ(idle.GetVideoProcessorID(), 1);
  }
  SendingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  Effect effect(&M());
  EXPECT_EQ(effect.GetVideoProcessorID(), 1);
  EXPECT_EQ(M().GetVaildVideoProcessorBaseID(), 2ul);
  EXPECT_EQ(effect.CalcDestSize(CSize(176, 144)), CSize(176, 144));
  RGBX src[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  RGBX dst[4];
  EXPECT_EQ(effect.ProcessPixels(src, CSize(2, 2), dst, CSize(2, 2)), 1);
  EXPECT_EQ(dst[3].blue, 15);
  {
    // Each window raises the manager's count when built and lowers it when destroyed, so the count
    // is back at 0 after the block.
    IAVIOWindow w1, w2;
    EXPECT_EQ(M().GetRefWnd(), 2);
  }
  EXPECT_EQ(M().GetRefWnd(), 0);
  M().unRegisterAVIOCustom(1);
}

}  // namespace
