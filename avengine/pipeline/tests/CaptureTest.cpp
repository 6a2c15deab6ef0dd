// The capture framework on real devices: the synthetic camera, the WAV-file
// microphone and a sound layer without inputs.
#include "avengine/pipeline/Capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/SourceSetting.h"
#include "avengine/pipeline/tests/BitmapRecord.h"
#include "platform/media/Camera.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/registry/WinReg.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using bitmaptest::BitmapRecord;
using plat::media::CameraEntry;
using testing_support::WaitFor;

// 320 x 240 pixels of 3 bytes make 230,400 bytes.
constexpr int kQvgaBytes = 320 * 240 * 3;
// That is 192,000 bytes, the first 200 of 240 rows in memory. With a positive bitmap height the
// bottom row is stored first, so the 40 rows left out are the top ones, which change with the
// frame number.
constexpr size_t kBarBytes = 320 * 3 * 200;  // the rows below the frame-number squares
// 8000 samples a second for 0.03 s are 240 samples, at 2 bytes each.
constexpr int kFrameBytes = 480;             // one 30 ms iLBC frame of 8 kHz 16-bit mono
const AVIOMediaDesc kVideoRequest{3, 2, 1, 1};
const AVIOMediaDesc kAudioRequest{2, 1, 1, 0};

// A sender that reads the pools registered for it.
class TestSender : public CCaptureEnc {
 public:
  // The reader manager exists from construction on, because opening a union already registers its
  // pool there. It lives exactly as long as the sender.
  explicit TestSender(uint8_t kind) : m_kind(kind), m_readers(new CCaptureBufferProcessManager(1)) {}
  ~TestSender() override { delete m_readers; }
  uint8_t GetMediaKind() override { return m_kind; }
  int InitDevice(const AVIOMediaDesc*, const uint8_t*) override { return 1; }
  int Init(const AVIOMediaDesc*, const void*, CCaptureInitData*, int) override { return 1; }
  void ReservedA() override {}
  int ReservedB() override { return -1; }
  CCaptureBufferProcessManager* GetProcessManager() override { return m_readers; }

  // The camera node's picture, or empty when the read gave 1.
  std::vector<uint8_t> ReadVideo() {
    // Asks for media kind 3 and node id 0. The bytes are copied out, so a test can go on comparing
    // them while the camera writes newer pictures.
    const uint8_t* data = nullptr;
    unsigned length = 0;
    const CodecMediaType* format = nullptr;
    CCaptureDataNode* node = nullptr;
    if (m_readers->Read(3, 0, &data, &length, &format, &node) != 0) return {};
    EXPECT_NE(node, nullptr);
    return std::vector<uint8_t>(data, data + length);
  }

 private:
  uint8_t m_kind;
  CCaptureBufferProcessManager* m_readers;
};

// What reached the audio-block function.
struct AudioBlocks {
  // The counters are atomic and the samples sit behind the lock, so a test can poll while blocks
  // are still coming in.
  std::atomic<int> count{0};
  std::atomic<int> wrong{0};
  std::mutex lock;
  std::vector<uint8_t> samples;
};
// The block function is a plain function pointer and cannot carry a fixture with it, so SetUp
// points this at the running test's blocks.
AudioBlocks* g_blocks = nullptr;

int TakeAudioBlock(const void* data, int length, int aux, uint8_t kind, int reserved) {
  // A block with unexpected arguments is only counted here; the tests check the counter at the
  // end.
  if (length != kFrameBytes || aux != 0 || kind != 2 || reserved != 0) ++g_blocks->wrong;
  {
    std::lock_guard<std::mutex> hold(g_blocks->lock);
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_blocks->samples.insert(g_blocks->samples.end(), bytes, bytes + length);
  }
  // Raised after the samples are stored, so whoever sees a count of n also finds the samples of n
  // blocks.
  ++g_blocks->count;
  return 0;
}

// A sound layer whose inputs never open.
class NoInputBackend : public plat::media::SoundBackend {
 public:
  UINT Count(plat::media::Direction) override { return 0; }
  bool Name(plat::media::Direction, UINT, std::string&) override { return false; }
  MMRESULT Open(plat::media::Direction, UINT, const plat::media::PcmFormat&, bool,
                std::unique_ptr<plat::media::SoundStream>&) override {
    return MMSYSERR_BADDEVICEID;
  }
};

class CaptureTest : public ::testing::Test {
 protected:
  // Describes one picture format and one 30 ms speech frame, 480 bytes in and 50 out. The camera
  // node keeps its default id 0 and cleared main flag, so its source is found as 0 and not as -1;
  // after Add it belongs to videoSetup.
  CaptureTest() : target(320, 240, kQvgaBytes) {
    videoFormat.width = 320;
    videoFormat.height = 240;
    videoFormat.bitsPerSample = 24;
    audioFormat.channels = 1;
    audioFormat.samplesPerSec = 8000;
    audioFormat.bitsPerSample = 16;
    audioFormat.inBytes = kFrameBytes;
    audioFormat.outBytes = 50;
    audioFormat.milliseconds = 30;
    auto* camera = new CCaptureVideoDataNode;
    camera->captureMode = 3;
    videoSetup.Add(camera);
  }

  // Gives each test an empty store and exactly one working camera. The registry root is set before
  // the configuration is dropped, so the next use of the configuration reads the scratch
  // directory.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mevo_capture_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::SetRegistryRoot(dir.string());
    CConfig::Release();
    plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Test Pattern"}});
    g_blocks = &blocks;
    SetAudioBlockFunction(&TakeAudioBlock);
  }

  // The capture manager goes first, while the block function, camera table, sound layer and store
  // are still the test's own. The directory is removed last, once the registry root no longer
  // points to it.
  void TearDown() override {
    CCaptureManager::Release();
    SetAudioBlockFunction(nullptr);
    plat::media::ForgetCameraTable();
    plat::media::ForgetSoundBackend();
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir);
  }

  // Without a set-up of its own a test gets videoSetup. The pool size passed along is one whole
  // picture.
  CCapture2* OpenVideo(TestSender& sender, CCaptureInitData* setup = nullptr) {
    return CCaptureManager::Instance()->GetUnion(&kVideoRequest, &videoFormat, setup ? setup : &videoSetup,
                                                 target.get(), nullptr, &sender, kQvgaBytes, 0);
  }
  // Here the set-up comes from the source settings, there is no target format, and the block
  // function takes the place of a pool.
  CCapture2* OpenAudio(TestSender& sender) {
    return CCaptureManager::Instance()->GetUnion(&kAudioRequest, &audioFormat,
                                                 CSourceSetting::Instance().GetInitData(2), nullptr,
                                                 &TakeAudioBlock, &sender, kFrameBytes, 0);
  }
  // What a sender does with the union whose last user it was.
  static void Drop(CCapture2* captureUnion) {
    // RemoveUnion only takes the union out of the manager's list; deleting it is left to the
    // caller.
    CCaptureManager::Instance()->RemoveUnion(captureUnion);
    delete captureUnion;
  }

  // A WAV microphone playing `seconds` of a 1 kHz tone.
  void UseWavMicrophone(sound_test::ScratchDir& wavDir, int seconds = 10) {
    std::vector<BYTE> pcm;
    for (int i = 0; i < 8000 * seconds; ++i) {
      // A 1 kHz tone at 8 kHz has 8 samples a period. The quarter-sample shift keeps samples off
      // the exact zero crossings: sample 0 is 1561 and sample 4 is -1561, where without it both
      // would be about 0 and rounding would choose the sign.
      const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
      sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
    }
    sound_test::WriteAll(wavDir / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
    // The sound layer is given the directory, and the microphone plays the in.wav found there.
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  }

  static std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> expected(kQvgaBytes);
    plat::media::DrawTestPattern(expected.data(), 320, 240, 0);
    return expected;
  }
  // Compares just the rows that are the same in every frame, so frame 0 can stand for any later
  // one. An empty picture fails on its size before any bytes are compared.
  static bool SameBars(const std::vector<uint8_t>& picture) {
    static const std::vector<uint8_t> expected = Pattern();
    return picture.size() == expected.size() && std::memcmp(picture.data(), expected.data(), kBarBytes) == 0;
  }

  fs::path dir;
  BitmapRecord target;
  CodecFormatSide videoFormat{};
  CodecFormatSide audioFormat{};
  CVideoCaptureInitData videoSetup;
  AudioBlocks blocks;
};

TEST_F(CaptureTest, CameraPicturesReachTheSendersPoolThroughTheSharedUnion) {
  TestSender sender(3);
  CCaptureInitData* setup = CSourceSetting::Instance().GetInitData(3);
  CCapture2* video = OpenVideo(sender, setup);
  ASSERT_NE(video, nullptr);
  // The second open names another set-up and still gets the first union: nothing is opened twice.
  EXPECT_EQ(OpenVideo(sender), video);
  EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 1u);
  EXPECT_EQ(video->GetMediaKind(), 3);
  EXPECT_EQ(video->Owner(), &sender);
  ASSERT_EQ(video->GetSourceCount(), 1);
  CCapture* source = video->FindSource(0);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(video->FindSource(-1), nullptr);  // no node has its main flag
  EXPECT_EQ(video->FindSource(1), nullptr);
  EXPECT_EQ(video->FindSource(5), nullptr);
  EXPECT_EQ(source->GetMediaKind(), 3);
  EXPECT_EQ(source->GetNode()->deviceIndex, 255);  // nothing stored: the first camera
  EXPECT_NE(source->GetNode(), setup->Last());  // the source owns a copy
  EXPECT_NE(source->KeptPool(), nullptr);
  // The pool is registered with the sender by the open itself, before any start.
  EXPECT_EQ(sender.GetProcessManager()->EntryCount(), 1u);

  // Stopped: no picture is taken.
  std::vector<char> grey(kQvgaBytes, 0x55);
  // The refused picture must not reach the pool either, so the read that follows still finds
  // nothing.
  EXPECT_EQ(source->OnData(grey.data(), kQvgaBytes, 3), 1);
  EXPECT_TRUE(sender.ReadVideo().empty());

  // Each StartAll adds one user to the union and to its source, so it takes two StopAll calls to
  // close the camera.
  ASSERT_EQ(video->StartAll(nullptr), 0);
  ASSERT_EQ(video->StartAll(nullptr), 0);
  EXPECT_EQ(video->GetRefCount(), 2);
  EXPECT_EQ(source->GetRefCount(), 2);
  std::vector<uint8_t> picture;
  ASSERT_TRUE(WaitFor([&] { return !(picture = sender.ReadVideo()).empty(); }));
  ASSERT_EQ(picture.size(), static_cast<size_t>(kQvgaBytes));
  EXPECT_TRUE(SameBars(picture));

  // One user left: the camera keeps delivering.
  EXPECT_EQ(video->StopAll(), 0);
  EXPECT_EQ(source->GetRefCount(), 1);
  IBufferPool* pool = source->KeptPool();
  // Grey is written straight into the pool, past the source. The bars can only come back if the
  // camera delivers another frame.
  ASSERT_EQ(pool->Write(grey.data(), kQvgaBytes), 0);
  ASSERT_TRUE(WaitFor([&] { return SameBars(sender.ReadVideo()); }));

  // The last user: the camera is closed when StopAll returns.
  EXPECT_EQ(video->StopAll(), 0);
  EXPECT_EQ(video->GetRefCount(), 0);
  EXPECT_TRUE(source->IsStopped());
  CodecMediaType* type = nullptr;
  EXPECT_EQ(source->GetMediaType(3, &type), 1);  // the device's stream is gone
  // The same trick the other way round: with the camera closed, the grey must still be there after
  // the wait.
  ASSERT_EQ(pool->Write(grey.data(), kQvgaBytes), 0);
  // The condition is never true, so this simply lets 200 ms pass.
  testing_support::WaitFor([] { return false; }, 200);
  const std::vector<uint8_t> after = sender.ReadVideo();
  ASSERT_EQ(after.size(), static_cast<size_t>(kQvgaBytes));
  EXPECT_EQ(std::count(after.begin(), after.end(), 0x55), kQvgaBytes);
  Drop(video);
  EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
}

TEST_F(CaptureTest, PausedSourceRefusesDataAndThePoolKeepsItsPicture) {
  TestSender sender(3);
  CCapture2* video = OpenVideo(sender);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->StartAll(nullptr), 0);
  CCapture* source = video->FindSource(0);
  // A picture has to be in the pool before the pause, or there would be nothing to show that it is
  // kept.
  ASSERT_TRUE(WaitFor([&] { return !sender.ReadVideo().empty(); }));
  source->SetPaused(1);
  EXPECT_EQ(source->IsPaused(), 1);
  std::vector<char> grey(kQvgaBytes, 0x55);
  EXPECT_EQ(source->OnData(grey.data(), kQvgaBytes, 3), 1);
  // Had the paused source stored the grey picture, the bars would be gone.
  EXPECT_TRUE(SameBars(sender.ReadVideo()));
  source->SetPaused(0);
  // The same call is accepted as soon as the pause ends, so the refusal above came from the pause
  // and not from the data.
  EXPECT_EQ(source->OnData(grey.data(), kQvgaBytes, 3), 0);
  video->StopAll();
  Drop(video);
}

TEST_F(CaptureTest, MainFlagFindsTheSource) {
  CVideoCaptureInitData setup;
  auto* camera = new CCaptureVideoDataNode;
  camera->mainFlag = 1;
  setup.Add(camera);
  TestSender sender(3);
  CCapture2* video = OpenVideo(sender, &setup);
  ASSERT_NE(video, nullptr);
  // -1 asks for the source whose node has the main flag. It must be the same object that id 0
  // finds, and not null, since two nulls would also be equal.
  EXPECT_EQ(video->FindSource(-1), video->FindSource(0));
  EXPECT_NE(video->FindSource(-1), nullptr);
  Drop(video);
}

TEST_F(CaptureTest, WithoutACameraNoUnionIsMade) {
  plat::media::SetCameraTable({});
  TestSender sender(3);
  // A failed open leaves nothing behind, neither a union in the manager nor a pool among the
  // sender's readers.
  EXPECT_EQ(OpenVideo(sender), nullptr);
  EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
  EXPECT_EQ(sender.GetProcessManager()->EntryCount(), 0u);
  // Nothing to set up from.
  CVideoCaptureInitData empty;
  // The camera is put back first, so the next failure can only come from the empty set-up.
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Test Pattern"}});
  EXPECT_EQ(OpenVideo(sender, &empty), nullptr);
  EXPECT_EQ(CCaptureManager::Instance()->UnionCount(), 0u);
}

TEST_F(CaptureTest, StoredCameraIsReadAtEachOpen) {
  // With nothing stored the index is 255, which takes the first camera, and here that is the
  // broken one.
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kFailing, "Broken"}, {1, CameraEntry::Kind::kPattern, "Good"}});
  TestSender sender(3);
  CCapture2* first = OpenVideo(sender);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FindSource(0)->GetNode()->deviceIndex, 255);
  // The open succeeded although the camera cannot run; the failure only shows at the start, and
  // the source is left stopped with no user.
  EXPECT_EQ(first->StartAll(nullptr), 1);
  EXPECT_TRUE(first->FindSource(0)->IsStopped());
  EXPECT_EQ(first->FindSource(0)->GetRefCount(), 0);
  // A source whose device did not start is not started again.
  EXPECT_EQ(first->StartAll(nullptr), 1);
  EXPECT_TRUE(sender.ReadVideo().empty());
  Drop(first);

  const int second = 1;
  // Storing camera 1 gives 1 for success. The node in videoSetup is not touched by the test, so
  // the index 1 found below comes from the store, read as the new source is made.
  ASSERT_EQ(CConfig::Instance()->SetDefaultDevice(1, &second), 1);
  TestSender other(3);
  CCapture2* next = OpenVideo(other);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->FindSource(0)->GetNode()->deviceIndex, 1);
  ASSERT_EQ(next->StartAll(nullptr), 0);
  std::vector<uint8_t> picture;
  ASSERT_TRUE(WaitFor([&] { return !(picture = other.ReadVideo()).empty(); }));
  EXPECT_TRUE(SameBars(picture));
  next->StopAll();
  Drop(next);
}

TEST_F(CaptureTest, UnionDeletedWhileFramesFlowGetsNoLateCallback) {
  // Several rounds, because a frame has to be on its way at the moment of the delete for a late
  // callback to happen.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TestSender sender(3);
    CCapture2* video = OpenVideo(sender);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->StartAll(nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return !sender.ReadVideo().empty(); }));
    // No StopAll: the sources stop their devices before anything goes.
    Drop(video);
  }

  sound_test::ScratchDir wavDir;
  UseWavMicrophone(wavDir);
  TestSender sender(2);
  CCapture2* audio = OpenAudio(sender);
  ASSERT_NE(audio, nullptr);
  ASSERT_EQ(audio->StartAll(nullptr), 0);
  // Waits until sound is really flowing, so the delete falls in the middle of a running stream.
  ASSERT_TRUE(WaitFor([&] { return blocks.count >= 3; }));
  Drop(audio);
  // Read after the delete has returned; a block arriving in the next 200 ms would raise it.
  const int atDelete = blocks.count;
  testing_support::WaitFor([] { return false; }, 200);
  EXPECT_EQ(blocks.count, atDelete);
}

TEST_F(CaptureTest, WavMicrophoneHandsWholeFramesToTheAudioBlockFunction) {
  // The WAV microphone moves sound as the tick moves: on the test clock the
  // test decides how much sound there is, however slow the machine.
  plat::ScopedTestClock clock(1000);
  sound_test::ScratchDir wavDir;
  UseWavMicrophone(wavDir);
  TestSender sender(2);
  CCapture2* audio = OpenAudio(sender);
  ASSERT_NE(audio, nullptr);
  ASSERT_EQ(audio->GetSourceCount(), 1);
  CCapture* source = audio->FindSource(0);
  EXPECT_EQ(source->GetMediaKind(), 2);
  EXPECT_NE(dynamic_cast<CCaptureAudioDataNode*>(source->GetNode()), nullptr);
  EXPECT_EQ(source->KeptPool(), nullptr);  // audio never passes a pool
  uint32_t sampleSize = 0;
  // The device asks for exactly one codec frame at a time, which is why each block later has 480
  // bytes.
  ASSERT_EQ(source->GetSampleSize(2, &sampleSize), 0);
  EXPECT_EQ(sampleSize, static_cast<uint32_t>(kFrameBytes));
  EXPECT_EQ(sender.GetProcessManager()->EntryCount(), 0u);

  ASSERT_EQ(audio->StartAll(nullptr), 0);
  // One whole 30 ms frame a block: from the start, each 30 ms of sound brings
  // the next, and 1.5 s of sound are fifty blocks, none lost and none made up.
  // (The device drops what comes while no buffer is queued: the test moves
  // time no faster than the blocks are taken.)
  const int from = 0;
  // The test clock has not moved since the start, so no sound can have been recorded yet.
  ASSERT_EQ(blocks.count, 0);
  for (int k = 1; k <= 50; ++k) {
    // Each step adds one frame's worth of sound, 30 ms, and waits for its block before the next;
    // fifty steps make 1500 ms.
    plat::TestClock::Advance(30);
    ASSERT_TRUE(WaitFor([&] { return blocks.count >= from + k; })) << k;
  }
  // The loop accepts too many blocks as well as enough. This pause lets a surplus one turn up
  // before the exact count is checked.
  testing_support::PumpFor(50);
  EXPECT_EQ(blocks.count - from, 50);
  EXPECT_EQ(audio->StopAll(), 0);
  const int atStop = blocks.count;
  EXPECT_EQ(blocks.wrong, 0);

  // The blocks carry the tone: its rising zero crossings are 8 samples apart.
  std::vector<int16_t> samples;
  {
    std::lock_guard<std::mutex> hold(blocks.lock);
    for (size_t i = 0; i + 1 < blocks.samples.size(); i += 2) {
      // Low byte first: the bytes 0xFE 0xFF join to 0xFFFE, which as a signed sample is -2.
      samples.push_back(static_cast<int16_t>(blocks.samples[i] | blocks.samples[i + 1] << 8));
    }
  }
  std::vector<size_t> rises;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) rises.push_back(i);
  }
  // 50 blocks of 240 samples hold 1500 periods, so there should be close to 1500 rises. The lower
  // limit also keeps the division below from dividing by zero.
  ASSERT_GE(rises.size(), 100u);
  // The average distance between rises: from 8 to 11992 with 1499 rises is 11984 / 1498 = 8. A
  // lost whole block would not show here, since 240 samples are exactly 30 periods; the block
  // count covers that.
  const double period = static_cast<double>(rises.back() - rises.front()) / static_cast<double>(rises.size() - 1);
  EXPECT_NEAR(period, 8.0, 0.16);

  testing_support::WaitFor([] { return false; }, 100);
  // StopAll has already returned, so not one more block may come.
  EXPECT_EQ(blocks.count, atStop);
  Drop(audio);
}

TEST_F(CaptureTest, AudioUnionWithoutAnInputStartsNothingAndANewOneOpensAfresh) {
  // Installed before the open, so the union meets a sound layer without inputs from the beginning.
  plat::media::InstallSoundBackend(std::make_shared<NoInputBackend>());
  TestSender sender(2);
  CCapture2* audio = OpenAudio(sender);
  // As with a broken camera, the open itself succeeds and only StartAll reports the missing
  // device.
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->StartAll(nullptr), 1);
  CCapture* source = audio->FindSource(0);
  EXPECT_TRUE(source->IsStopped());
  EXPECT_EQ(source->GetRefCount(), 0);
  EXPECT_EQ(audio->StartAll(nullptr), 1);  // not started again
  testing_support::WaitFor([] { return false; }, 100);
  EXPECT_EQ(blocks.count, 0);
  // The sender lets go of the union as the last user.
  audio->StopAll();
  // Two calls to match the two StartAll calls above; the count must end at 0 and not below.
  audio->StopAll();
  EXPECT_EQ(audio->GetRefCount(), 0);
  Drop(audio);

  sound_test::ScratchDir wavDir;
  UseWavMicrophone(wavDir);
  // The same sender is used again, now with a working sound layer. The old union was dropped, so
  // its failed source cannot be handed out.
  CCapture2* fresh = OpenAudio(sender);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->FindSource(0), nullptr);
  ASSERT_EQ(fresh->StartAll(nullptr), 0);
  EXPECT_TRUE(WaitFor([&] { return blocks.count >= 3; }));
  EXPECT_EQ(blocks.wrong, 0);
  Drop(fresh);
}

// A new set-up replaces the sources of a running union: the new source runs
// for every user the union has, the old pool leaves the sender's readers and
// the pictures come from the new source.
TEST_F(CaptureTest, RebuildingFromANewSetUpKeepsTheUnionRunning) {
  TestSender sender(3);
  // Made directly and not through the manager, so it has no request, formats or sizes remembered
  // that the short Rebuild could use.
  CCapture2 fresh(&sender);
  EXPECT_EQ(fresh.Rebuild(&videoSetup, &sender), 1) << "nothing to rebuild before a set-up";

  CCapture2* video = OpenVideo(sender);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->StartAll(nullptr), 0);
  ASSERT_EQ(video->StartAll(nullptr), 0);
  ASSERT_TRUE(WaitFor([&] { return SameBars(sender.ReadVideo()); }));
  CCapture* old = video->FindSource(0);
  ASSERT_NE(old, nullptr);
  // No main source yet. When -1 finds one after the rebuild, it must be the new source.
  EXPECT_EQ(video->FindSource(-1), nullptr);

  CVideoCaptureInitData mainCamera;
  auto* node = new CCaptureVideoDataNode;
  node->captureMode = 3;
  node->mainFlag = 1;
  mainCamera.Add(node);
  // The long form brings its own request, formats and sizes, and works on the union while two
  // users have it running.
  ASSERT_EQ(video->Rebuild(&kVideoRequest, &videoFormat, &mainCamera, target.get(), &sender, kQvgaBytes, 0), 0);
  ASSERT_EQ(video->GetSourceCount(), 1);
  CCapture* rebuilt = video->FindSource(-1);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(video->FindSource(0), rebuilt);
  EXPECT_NE(rebuilt->GetNode(), node) << "the source owns a copy";
  // The new source takes over the union's two users without another StartAll, so two StopAll calls
  // still end it.
  EXPECT_EQ(rebuilt->GetRefCount(), 2);
  EXPECT_FALSE(rebuilt->IsStopped());
  EXPECT_EQ(video->GetRefCount(), 2);
  EXPECT_EQ(sender.GetProcessManager()->EntryCount(), 1u) << "the old pool is no longer read";
  // Old and new camera draw the same bars, so the picture alone proves nothing; the new source's
  // own delivery counter shows that it is the one running.
  ASSERT_TRUE(WaitFor([&] { return rebuilt->Delivered() > 0 && SameBars(sender.ReadVideo()); }));

  // A set-up of which nothing can be made changes nothing.
  CVideoCaptureInitData empty;
  // The failure is found before the old source is given up: the same object still answers as the
  // main source.
  EXPECT_EQ(video->Rebuild(&kVideoRequest, &videoFormat, &empty, target.get(), &sender, kQvgaBytes, 0), 1);
  EXPECT_EQ(video->FindSource(-1), rebuilt);

  // The short form uses what the union was set up with.
  ASSERT_EQ(video->Rebuild(&videoSetup, &sender), 0);
  // videoSetup has no main flag, so the main source is gone and the replacement is found by id 0
  // alone.
  EXPECT_EQ(video->FindSource(-1), nullptr);
  CCapture* again = video->FindSource(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetRefCount(), 2);
  EXPECT_EQ(sender.GetProcessManager()->EntryCount(), 1u);
  ASSERT_TRUE(WaitFor([&] { return again->Delivered() > 0 && SameBars(sender.ReadVideo()); }));
  EXPECT_EQ(again->DeviceReserved3(), -1);

  // The two users from the beginning, carried through both rebuilds, are let go here.
  EXPECT_EQ(video->StopAll(), 0);
  EXPECT_EQ(video->StopAll(), 0);
  EXPECT_TRUE(again->IsStopped());
  // A stopped union rebuilds stopped.
  ASSERT_EQ(video->Rebuild(&mainCamera, &sender, nullptr), 0);
  // With no user to carry over, the rebuilt source is made but not started.
  EXPECT_TRUE(video->FindSource(-1)->IsStopped());
  EXPECT_EQ(video->FindSource(-1)->GetRefCount(), 0);
  Drop(video);
}

TEST_F(CaptureTest, StandaloneSourceWithoutADeviceAnswersItsFixedValues) {
  CCapture source;
  EXPECT_EQ(source.GetMediaKind(), 13);
  EXPECT_TRUE(source.IsStopped());
  EXPECT_EQ(source.Start(nullptr), 1);
  // Without a device both Start and Stop give 1 and leave the user count alone.
  EXPECT_EQ(source.Stop(), 1);
  EXPECT_EQ(source.Release(), 0);
  // Gives 1, so the Release before it stopped at 0; a count of -1 would have made this 0.
  EXPECT_EQ(source.AddRef(), 1);
  EXPECT_EQ(source.Release(), 0);
  EXPECT_EQ(source.Release(), 0);
  uint32_t size = 0;
  EXPECT_EQ(source.GetSampleSize(3, &size), 1);
  EXPECT_EQ(source.DeviceReserved1(), 0);
  EXPECT_EQ(source.DeviceReserved2(0, 0, 0, 0), 1);
  EXPECT_EQ(source.DeviceReserved3(), -1);
  EXPECT_EQ(source.DeviceReserved4(0), 1);
  EXPECT_EQ(source.DeviceReserved10(0), 1);
  TestSender sender(3);
  // Without a node there is nothing to open. The failed Init does no lasting harm: the same source
  // is set up successfully below.
  EXPECT_EQ(source.Init(&kVideoRequest, &videoFormat, target.get(), &sender, kQvgaBytes, nullptr), 1);

  // With a device, the reserved operations are the device's.
  CCaptureVideoDataNode node;
  ASSERT_EQ(source.Init(&kVideoRequest, &videoFormat, target.get(), &sender, kQvgaBytes, &node), 0);
  // 0 before and 1 now, so the call reaches the device. DeviceReserved3 answers -1 in both cases
  // and could not show the difference.
  EXPECT_EQ(source.DeviceReserved1(), 1);
  EXPECT_EQ(source.DeviceReserved3(), -1);
  ASSERT_EQ(source.GetSampleSize(3, &size), 0);
  // The size of a whole picture is known as soon as Init is done, without starting the camera.
  EXPECT_EQ(size, static_cast<uint32_t>(kQvgaBytes));
  EXPECT_EQ(source.Buffers()->PoolCount(), 1u);
}

}  // namespace
}  // namespace mevo
