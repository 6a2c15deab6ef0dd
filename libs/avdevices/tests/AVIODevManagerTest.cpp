#include "libs/avdevices/AVIODevManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// Answers the device settings from a table and keeps the keys asked.
class TableHost : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    asked.push_back(key);
    auto it = values.find(key);
    if (it == values.end() && std::string(key) == "WAVEDEVIN") {
      // These tests run as on a machine without a microphone: the index
      // names no capture device.
      *value = 99;
      return 1;
    }
    if (it == values.end()) return 0;
    *value = it->second;
    return 1;
  }
  std::map<std::string, int> values;
  std::vector<std::string> asked;
};

class RecordingEndpoint : public IAVIOCustomBase {
 public:
  explicit RecordingEndpoint(unsigned int id) : IAVIOCustomBase(id) {}
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  void Decoded(unsigned frames) { m_nFrameCount += frames; }
};

// The main window: keeps the error codes of every 1074 it gets.
class MainWindow : public CWnd {
 public:
  MainWindow() {
    OnMessage(WM_AVIO_ERROR, [this](WPARAM code, LPARAM) -> LRESULT {
      codes.push_back(code);
      return 0;
    });
  }
  bool Got(WPARAM code) const {
    for (WPARAM c : codes)
      if (c == code) return true;
    return false;
  }
  std::vector<WPARAM> codes;
};

// One playback device that takes every buffer at once and reads each byte of
// it (a buffer freed under the device is read after its free), counting the
// streams still open and the bytes played, and keeping the first bytes heard.
class ReadingBackend : public plat::media::SoundBackend {
 public:
  UINT Count(plat::media::Direction dir) override { return dir == plat::media::Direction::kOut ? 1 : 0; }
  bool Name(plat::media::Direction, UINT index, std::string& name) override {
    name = "Reading";
    return index == 0;
  }
  MMRESULT Open(plat::media::Direction dir, UINT, const plat::media::PcmFormat&, bool queryOnly,
                std::unique_ptr<plat::media::SoundStream>& stream) override {
    if (dir != plat::media::Direction::kOut) return MMSYSERR_NODRIVER;
    if (!queryOnly) stream = std::make_unique<Stream>(*this);
    return MMSYSERR_NOERROR;
  }
  std::vector<char> Heard() {
    std::lock_guard<std::mutex> hold(lock);
    return heard;
  }

  std::atomic<int> live{0};
  std::atomic<size_t> played{0};  // bytes
  std::atomic<unsigned> sum{0};

 private:
  class Stream : public plat::media::SoundStream {
   public:
    explicit Stream(ReadingBackend& owner) : m_owner(owner) { ++m_owner.live; }
    ~Stream() override { --m_owner.live; }
    long Transfer(BYTE* data, size_t bytes, DWORD) override {
      unsigned total = 0;
      for (size_t i = 0; i < bytes; ++i) total += data[i];
      m_owner.sum += total;
      {
        std::lock_guard<std::mutex> hold(m_owner.lock);
        if (m_owner.heard.size() < 64 * 1024) m_owner.heard.insert(m_owner.heard.end(), data, data + bytes);
      }
      m_owner.played += bytes;
      return static_cast<long>(bytes);
    }
    void Restart(DWORD) override {}
    void Stop() override {}

   private:
    ReadingBackend& m_owner;
  };

  std::mutex lock;
  std::vector<char> heard;
};

class DevManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::media::SetSoundBackend("null");
    SetAVIOHost(&host);
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    M().SetMainWnd(main.GetSafeHwnd());
  }
  void TearDown() override {
    CAVIODevManager::Release();
    CAVIODevManager::FailAudioCodecForTest(false);
    SetAVIOHost(nullptr);
    plat::ClearSoundDeviceCounts();
    plat::media::SetSoundBackend("null");
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }
  CAVIODevManagerProbe P() { return CAVIODevManagerProbe(M()); }
  // Lets the posted messages and queued timer changes arrive.
  void Settle() { PumpFor(20); }

  TableHost host;
  MainWindow main;
};

TEST_F(DevManagerTest, TheSameIdTwiceReplacesTheEndpointAndKeepsItsRing) {
  RecordingEndpoint first(7), second(7);
  M().RegisterAVIOCustom(7, &first, 9, 0, 1);
  const AudioRing* ring = P().Ring(7);
  ASSERT_NE(ring, nullptr);
  M().RegisterAVIOCustom(7, &second, 9, 0, 1);
  EXPECT_EQ(P().Endpoint(7), &second);
  EXPECT_EQ(P().Ring(7), ring);
  EXPECT_EQ(first.GetAVIODevManager(), nullptr);
  EXPECT_EQ(second.GetAVIODevManager(), &M());
  EXPECT_FALSE(P().Mixer());  // still one endpoint
  M().unRegisterAVIOCustom(7);
  EXPECT_EQ(M().GetStatus(), 0);
  EXPECT_EQ(second.GetAVIODevManager(), nullptr);
}

TEST_F(DevManagerTest, AReceiverOpensCodecsAndPlaybackOnlyACallerThenTriesCapture) {
  RecordingEndpoint room(1), call(2);
  M().RegisterAVIOCustom(1, &room, 9, 0, 1);
  Settle();
  EXPECT_EQ(M().GetStatus(), 1);
  EXPECT_TRUE(P().AudioCodec());
  EXPECT_TRUE(P().VideoCodec());
  EXPECT_TRUE(P().Play());
  EXPECT_TRUE(P().StatsTimer());
  EXPECT_FALSE(P().PaceTimer());
  EXPECT_TRUE(main.codes.empty());

  M().RegisterAVIOCustom(2, &call, 9, 1, 1);
  Settle();
  EXPECT_TRUE(main.Got(AVIO_ERROR_MICROPHONE));
  EXPECT_TRUE(main.Got(AVIO_ERROR_CAMERA));
  EXPECT_TRUE(P().PaceTimer());  // the pace is set before the camera fails
  EXPECT_TRUE(P().Mixer());
  // While the camera is missing, each capture registration tries again.
  main.codes.clear();
  RecordingEndpoint again(3);
  M().RegisterAVIOCustom(3, &again, 9, 1, 1);
  Settle();
  EXPECT_TRUE(main.Got(AVIO_ERROR_MICROPHONE));
  EXPECT_TRUE(main.Got(AVIO_ERROR_CAMERA));

  for (unsigned long id : {1ul, 2ul, 3ul}) M().unRegisterAVIOCustom(id);
  EXPECT_EQ(M().GetStatus(), 0);
  EXPECT_FALSE(P().Mixer());
  EXPECT_FALSE(P().StatsTimer());
  EXPECT_FALSE(P().PaceTimer());
  EXPECT_EQ(CAVIOThread::LiveThreads(), 0);
}

TEST_F(DevManagerTest, CodecSettingsDuringASessionWaitForTheNext) {
  M().SetVideoSize(1);
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  const int image = M().GetBitampInfo()->bmiHeader.biSizeImage;
  M().SetVideoSize(2);
  M().SetAudioCodec("SPEEX", nullptr);
  EXPECT_EQ(static_cast<int>(M().GetBitampInfo()->bmiHeader.biSizeImage), image);
  EXPECT_EQ(image, 176 * 144 * 3);
  M().unRegisterAVIOCustom(1);
  M().SetVideoSize(2);
  EXPECT_EQ(static_cast<int>(M().GetBitampInfo()->bmiHeader.biSizeImage), 320 * 240 * 3);
}

TEST_F(DevManagerTest, IdleOnlyAndSessionOnlySwitches) {
  M().SetVideoFrame(5);
  Settle();
  EXPECT_FALSE(P().PaceTimer());
  EXPECT_EQ(P().AutoRate(), 1);

  // Set while idle, the next registration takes the running branch: no
  // codec, playback or statistics timer, only the microphone (missing here).
  M().SetStatus(1);
  M().SetStatus(7);
  EXPECT_EQ(M().GetStatus(), 1);
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  Settle();
  EXPECT_FALSE(P().AudioCodec());
  EXPECT_FALSE(P().Play());
  EXPECT_FALSE(P().StatsTimer());
  EXPECT_TRUE(main.Got(AVIO_ERROR_MICROPHONE));
  EXPECT_FALSE(main.Got(AVIO_ERROR_PLAYBACK));
  EXPECT_FALSE(main.Got(AVIO_ERROR_AUDIO_CODEC));
  EXPECT_FALSE(main.Got(AVIO_ERROR_CAMERA));  // no video codec open
  M().unRegisterAVIOCustom(1);

  // Unregistering an unknown id with none left is harmless.
  M().unRegisterAVIOCustom(99);
  EXPECT_EQ(M().GetStatus(), 0);
  EXPECT_EQ(M().FindRegisterAVIOCustom(99), 0);
}

TEST_F(DevManagerTest, ReadParamAsksTheFiveKeysInOrder) {
  host.values = {{"WAVEDEVOUT", 0}, {"VIDEOQUALITY", 60}};
  EXPECT_EQ(P().ReadParam(0), 1);
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(P().WaveOut(), -1);
  EXPECT_EQ(P().ReadParam(1), 1);
  const std::vector<std::string> order = {"WAVEDEVOUT", "VIDEOTYPE", "VIDEOQUALITYMODE", "VIDEOFRAMERATE",
                                          "VIDEOQUALITY"};
  EXPECT_EQ(host.asked, order);
  EXPECT_EQ(P().WaveOut(), 0);
}

TEST_F(DevManagerTest, AWaveOutIndexOutOfRangeOpensTheDefaultDevice) {
  struct Case {
    int setting;
    int opened;
  } cases[] = {{1, -1}, {-3, -1}, {0, 0}};  // the null backend has one output
  for (const Case& c : cases) {
    host.values["WAVEDEVOUT"] = c.setting;
    RecordingEndpoint a(1);
    M().RegisterAVIOCustom(1, &a, 9, 0, 1);
    EXPECT_TRUE(P().Play()) << c.setting;
    EXPECT_EQ(P().PlayDevice(), c.opened) << c.setting;
    M().unRegisterAVIOCustom(1);
  }
}

TEST_F(DevManagerTest, EachFailingDevicePostsItsCodeAndTheSessionStillStarts) {
  CAVIODevManager::FailAudioCodecForTest(true);
  host.values["WAVEDEVOUT"] = 0;
  plat::media::SetSoundBackend("wav:/nonexistent/talvo-no-such-folder");
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  ASSERT_TRUE(WaitFor([&] { return main.codes.size() >= 4; }, 5000));
  const std::map<WPARAM, int> expected = {{AVIO_ERROR_MICROPHONE, 1}, {AVIO_ERROR_PLAYBACK, 1},
                                          {AVIO_ERROR_CAMERA, 1}, {AVIO_ERROR_AUDIO_CODEC, 1}};
  std::map<WPARAM, int> got;
  for (WPARAM c : main.codes) ++got[c];
  EXPECT_EQ(got, expected);
  EXPECT_EQ(M().GetStatus(), 1);  // the video codec opened
  EXPECT_FALSE(P().StatsTimer());
  M().unRegisterAVIOCustom(1);
}

// Decoded frames keep arriving from the network as fast as they can while
// playback ends: every time, the device closes (nothing is left queued to it)
// and every frame taken is freed again, none lost on the way. Playback alone
// is started and ended in each round, the session staying up, so that many
// rounds fit in a short test.
TEST_F(DevManagerTest, PlaybackEndedWhileFramesArriveClosesItsDeviceAndFreesEveryFrame) {
  auto backend = std::make_shared<ReadingBackend>();
  plat::media::InstallSoundBackend(backend);
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  std::vector<char> pcm(640, 0x11);
  for (int round = 0; round < 100; ++round) {
    if (round > 0) P().StartPlayback();
    ASSERT_TRUE(P().Play()) << round;
    ASSERT_EQ(backend->live.load(), 1) << round;
    std::atomic<bool> stop{false};
    std::vector<std::thread> network;
    for (int i = 0; i < 2; ++i) {
      network.emplace_back([&] {
        while (!stop) M().OnDecodeAudioData(1, 40, pcm.data(), static_cast<int>(pcm.size()));
      });
    }
    // The device plays before playback ends.
    const size_t before = backend->played;
    const bool playing = WaitFor([&] { return backend->played > before; }, 5000);
    P().EndPlayback();
    stop = true;
    for (auto& t : network) t.join();
    ASSERT_TRUE(playing) << round;
    EXPECT_FALSE(P().Play()) << round;
    ASSERT_EQ(backend->live.load(), 0) << round;
    ASSERT_EQ(P().Pending(), 0) << round;
  }
  M().unRegisterAVIOCustom(1);
}

// Once playback has ended, a frame offered to it is refused: not queued, not
// counted, not played.
TEST_F(DevManagerTest, AFrameOfferedAfterPlaybackEndedIsRefused) {
  auto backend = std::make_shared<ReadingBackend>();
  plat::media::InstallSoundBackend(backend);
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  ASSERT_TRUE(P().Play());
  P().EndPlayback();
  EXPECT_EQ(backend->live.load(), 0);
  std::vector<char> pcm(640, 0x22);
  for (int i = 0; i < 3; ++i) P().QueueFrame(pcm.data(), static_cast<int>(pcm.size()), 6);
  EXPECT_EQ(P().Pending(), 0);
  M().OnDecodeAudioData(1, 40, pcm.data(), static_cast<int>(pcm.size()));
  EXPECT_EQ(P().Pending(), 0);
  EXPECT_EQ(backend->played.load(), 0u);
  M().unRegisterAVIOCustom(1);
}

// A session that plays a few frames and ends: each frame is played whole and
// in the order it came, and the device is closed after.
TEST_F(DevManagerTest, PlaybackPlaysEveryQueuedFrameInOrderThenCloses) {
  auto backend = std::make_shared<ReadingBackend>();
  plat::media::InstallSoundBackend(backend);
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  ASSERT_TRUE(P().Play());
  std::vector<char> expected;
  for (char value = 1; value <= 5; ++value) {
    std::vector<char> pcm(640, value);
    M().OnDecodeAudioData(1, 40, pcm.data(), static_cast<int>(pcm.size()));
    expected.insert(expected.end(), pcm.begin(), pcm.end());
  }
  ASSERT_TRUE(WaitFor([&] { return backend->played == expected.size() && P().Pending() == 0; }));
  EXPECT_EQ(backend->Heard(), expected);
  M().unRegisterAVIOCustom(1);
  EXPECT_FALSE(P().Play());
  EXPECT_EQ(backend->live.load(), 0);
  EXPECT_EQ(backend->played.load(), expected.size());
}

TEST_F(DevManagerTest, TheStatisticsTickCallsEveryEndpointOnce) {
  RecordingEndpoint a(3), b(1);
  M().RegisterAVIOCustom(3, &a, 9, 0, 1);
  M().RegisterAVIOCustom(1, &b, 9, 0, 1);
  a.Decoded(4);
  b.Decoded(9);
  P().StatsTick();
  EXPECT_EQ(a.GetFps(), 4u);
  EXPECT_EQ(b.GetFps(), 9u);
  a.Decoded(2);
  P().StatsTick();
  EXPECT_EQ(a.GetFps(), 2u);
  EXPECT_EQ(b.GetFps(), 0u);
  M().unRegisterAVIOCustom(3);
  M().unRegisterAVIOCustom(1);
}

TEST_F(DevManagerTest, FramePaceFollowsSetVideoFrameAndQuality) {
  host.values["VIDEOQUALITYMODE"] = 0;
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  Settle();
  EXPECT_EQ(P().PaceMs(), 125u);
  EXPECT_EQ(P().AutoRate(), 1);

  // From a receive thread: the worker does not wait for the UI thread.
  std::thread worker([] { CAVIODevManager::getInstance().SetVideoQuality(70); });
  worker.join();
  EXPECT_EQ(P().PaceMs(), 500u);
  ASSERT_TRUE(WaitFor([&] { return P().PaceRunningMs() == 500u; }));
  EXPECT_EQ(P().AutoRate(), 0);

  M().SetVideoFrame(4);
  EXPECT_EQ(P().PaceMs(), 250u);
  std::thread again([] { CAVIODevManager::getInstance().SetVideoQuality(80); });
  again.join();
  Settle();
  EXPECT_EQ(P().PaceMs(), 250u);
  M().unRegisterAVIOCustom(1);
}

TEST_F(DevManagerTest, SeventyLeavesAPaceThatWasSetByTheSettings) {
  host.values = {{"VIDEOQUALITYMODE", 1}, {"VIDEOFRAMERATE", 10}};
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  EXPECT_EQ(P().PaceMs(), 100u);
  M().SetVideoQuality(70);
  EXPECT_EQ(P().PaceMs(), 100u);
  M().unRegisterAVIOCustom(1);
}

TEST_F(DevManagerTest, AllNineInputIdsTakenGivesZero) {
  struct Input : IAVIOAudioInputBase {
    Input() : IAVIOAudioInputBase(nullptr, nullptr) {}
    int InitAudioInput() override { return 1; }
    int DestroyAudioInput() override { return ++stopped, 1; }
    int stopped = 0;
  } inputs[10];
  M().RegisterAudioInputBase(1, &inputs[0]);  // idle: refused
  EXPECT_EQ(M().FindRegisterAudioInputBase(1), 0);
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().SetAudioInputMode(1);  // mix: every input is entered
  for (int i = 0; i < 9; ++i) {
    const unsigned long id = M().GetVaildAudioInputBaseID();
    EXPECT_EQ(id, static_cast<unsigned long>(i + 1));
    M().RegisterAudioInputBase(id, &inputs[i]);
  }
  EXPECT_EQ(M().GetVaildAudioInputBaseID(), 0ul);
  M().unRegisterAVIOCustom(1);
  // The session's end stops every input once and forgets it.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inputs[i].stopped, 1);
  EXPECT_EQ(M().FindRegisterAudioInputBase(1), 0);
}

TEST_F(DevManagerTest, EndingTheSessionStopsVideoInputsOutsideTheLock) {
  // An input whose capture thread needs "VideoInToken" to finish its frame:
  // stopping it joins that thread, which must be able to take the lock.
  struct Input : IAVIOVideoInputBase {
    Input() : IAVIOVideoInputBase(nullptr, 0, nullptr) {}
    int InitVideoInput() override { return 1; }
    int DestroyVideoInput() override {
      std::thread capture([this] {
        avio::LockHold hold(CAVIODevManager::getInstance().VideoInToken());
        ++frames;
      });
      capture.join();
      return 1;
    }
    int SetVideoInputFrame(int) override { return 1; }
    std::atomic<int> frames{0};
  } input;
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().RegisterVideoInputBase(1, &input);
  EXPECT_EQ(M().FindRegisterVideoInputBase(1), 1);
  M().unRegisterAVIOCustom(1);
  EXPECT_EQ(input.frames.load(), 1);
  EXPECT_EQ(M().FindRegisterVideoInputBase(1), 0);
}

TEST_F(DevManagerTest, RestoringTheCameraStopsExtraInputsAndReopensIt) {
  struct Input : IAVIOVideoInputBase {
    Input() : IAVIOVideoInputBase(nullptr, 0, nullptr) {}
    int InitVideoInput() override { return 1; }
    int DestroyVideoInput() override { return ++stopped, 1; }
    int SetVideoInputFrame(int fps) override { return asked = fps, 1; }
    int stopped = 0, asked = 0;
  } input;
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().RegisterVideoInputBase(M().GetVaildVideoInputBaseID(), &input);
  M().SetVideoFrame(8);
  EXPECT_EQ(input.asked, 8);
  EXPECT_EQ(P().PaceMs(), 125u);
  M().SetVideoInputMode(2);
  main.codes.clear();
  M().RestoreDefaultVideoInput();
  Settle();
  EXPECT_EQ(input.stopped, 1);
  EXPECT_EQ(M().GetVideoInputMode(), 0);
  // Id 1 is free again: the reopened camera takes it, the input is forgotten.
  EXPECT_NE(P().VideoInput(1), &input);
  EXPECT_EQ(P().VideoInput(1), P().Camera());
  EXPECT_TRUE(main.Got(AVIO_ERROR_CAMERA));
  M().unRegisterAVIOCustom(1);
  EXPECT_EQ(input.stopped, 1);  // no longer registered
}

TEST_F(DevManagerTest, InputLocksAreSharedByNameAndTimed) {
  EXPECT_EQ(avio::OpenNamedLock("VideoInputBase"), avio::OpenNamedLock("VideoInputBase"));
  EXPECT_NE(avio::OpenNamedLock("VideoInputBase"), avio::OpenNamedLock("token"));
  EXPECT_EQ(M().SoundInToken(), avio::OpenNamedLock("SoundInToken"));
  ASSERT_EQ(M().Lock(M().SoundInToken(), 0), 1);
  EXPECT_EQ(M().Lock(M().SoundInToken(), 0), 1);  // recursive on one thread
  int other = -1;
  std::thread t([&] {
    CAVIODevManager& m = CAVIODevManager::getInstance();
    other = m.Lock(m.SoundInToken(), 20);
  });
  t.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(M().Unlock(M().SoundInToken(), 0), 1);
  EXPECT_EQ(M().Unlock(M().SoundInToken(), 0), 1);
  std::thread u([&] {
    CAVIODevManager& m = CAVIODevManager::getInstance();
    other = m.Lock(m.SoundInToken(), 20);
    if (other) m.Unlock(m.SoundInToken(), 0);
  });
  u.join();
  EXPECT_EQ(other, 1);
}

TEST_F(DevManagerTest, FindTakesTheEndpointLock) {
  RecordingEndpoint a(5);
  M().RegisterAVIOCustom(5, &a, 9, 0, 1);
  std::atomic<int> found{-1};
  std::thread reader;
  {
    avio::LockHold hold(M().CustomToken());
    reader = std::thread([&] { found = CAVIODevManager::getInstance().FindRegisterAVIOCustom(5); });
    PumpFor(30);
    EXPECT_EQ(found.load(), -1);  // waits for the registry's lock
  }
  reader.join();
  EXPECT_EQ(found.load(), 1);
  M().unRegisterAVIOCustom(5);
}

// Run as a second process by the test below.
TEST_F(DevManagerTest, ChildSession) {
  if (!std::getenv("TALVO_AVIO_CHILD")) GTEST_SKIP() << "run by SecondProcessIsNotBlocked";
  RecordingEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 0);
  ASSERT_EQ(M().GetStatus(), 1);
  M().unRegisterAVIOCustom(1);
}

TEST_F(DevManagerTest, ASecondProcessIsNotBlockedByThisOnesEndpointLock) {
  avio::LockHold hold(M().CustomToken());
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TALVO_AVIO_CHILD", "1");
  child.setProcessEnvironment(env);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  child.start(QString::fromLocal8Bit(self, static_cast<int>(n)), {"--gtest_filter=DevManagerTest.ChildSession"});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
  EXPECT_NE(child.readAllStandardOutput().indexOf("[  PASSED  ] 1 test"), -1);
}

}  // namespace

namespace {

// Host services answering one device setting.
class SettingsHost : public IMBase {
 public:
  bool GetConfigInt(std::string key, int* value) override {
    if (key != "VIDEOQUALITY") return false;
    *value = 7;
    return true;
  }
};

}  // namespace

TEST(AVIOHostSeam, FallsBackToTheRegisteredHostServices) {
  SetAVIOHost(nullptr);
  IMBase::SetIMInstance(nullptr);
  EXPECT_EQ(GetAVIOHost(), nullptr);

  SettingsHost services;
  IMBase::SetIMInstance(&services);
  IAVIOHost* fallback = GetAVIOHost();
  ASSERT_NE(fallback, nullptr);
  int value = -1;
  EXPECT_EQ(fallback->GetConfigInt("VIDEOQUALITY", &value), 1);
  EXPECT_EQ(value, 7);
  value = -1;
  EXPECT_EQ(fallback->GetConfigInt("VIDEOTYPE", &value), 0);
  EXPECT_EQ(value, -1);

  // A bound host comes first.
  TableHost bound;
  SetAVIOHost(&bound);
  EXPECT_EQ(GetAVIOHost(), &bound);
  SetAVIOHost(nullptr);

  // Withdrawn services: the adapter already handed out answers nothing.
  IMBase::SetIMInstance(nullptr);
  EXPECT_EQ(fallback->GetConfigInt("VIDEOQUALITY", &value), 0);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(GetAVIOHost(), nullptr);
}
