// The player inputs over shared memories filled by hand, as the taps would
// fill them: what reaches the device library tick by tick, and what the
// readers leave in the memories for the taps.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "platform/core/Tick.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/FileMapping.h"
#include "platform/ui/MessageBox.h"
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"
#include "plugins/mediaplayer/AVInputFromPlayer.h"
#include "plugins/mediaplayer/tests/FrameRecorder.h"
#include "plugins/taps/TapShared.h"
#include "testing/common/WaitFor.h"

using namespace taps;

namespace {

// A view of one of the memories, as a tap has it.
class Area {
 public:
  Area(const char* name, DWORD bytes) : m_bytes(bytes) {
    m_mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name);
    if (m_mapping) m_view = static_cast<BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes));
  }
  ~Area() {
    if (m_view) UnmapViewOfFile(m_view);
    if (m_mapping) plat::CloseFileMapping(m_mapping);
  }
  BYTE* operator()() { return m_view; }
  DWORD U32(size_t offset) { return LoadU32(m_view, offset); }
  void Set(size_t offset, DWORD v) { StoreU32(m_view, offset, v); }

 private:
  DWORD m_bytes;
  HANDLE m_mapping = nullptr;
  BYTE* m_view = nullptr;
};

// A tap in the middle of writing: another thread holds the memory's lock
// (the lock is recursive for its holder, so the test's own thread cannot).
class HeldLock {
 public:
  explicit HeldLock(const char* name) {
    std::promise<void> held;
    auto ready = held.get_future();
    m_thread = std::thread([this, name, &held] {
      plat::NamedMutex lock(name);
      lock.Lock();
      held.set_value();
      std::unique_lock<std::mutex> wait(m_mutex);
      m_wake.wait(wait, [this] { return m_release; });
      lock.Unlock();
    });
    ready.wait();
  }
  ~HeldLock() {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_release = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_release = false;
  std::thread m_thread;
};

// Byte i of the data a tap appended.
BYTE DataByte(size_t i) { return static_cast<BYTE>((i * 7 + 3) & 0xFF); }

// Keeps every frame the input hands to the device library.
using RecordingAudioInput = cinemontest::FrameRecorder<CAVIOAudioInputFromPlayer>;

class PlayerAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::media::SetSoundBackend("null");
    plat::RemoveFileMapping(kAudioMemName);
    M().SetAudioCodec("SPEEXSTEREO", nullptr);
    CAVIOAudioInputFromPlayer::SetTimerForTest(CAVIOAudioInputFromPlayer::TimerForTest::kManual);
  }
  void TearDown() override {
    CAVIOAudioInputFromPlayer::SetTimerForTest(CAVIOAudioInputFromPlayer::TimerForTest::kReal);
    CAVIODevManager::Release();
    plat::RemoveFileMapping(kAudioMemName);
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }
  // What a tap leaves: busy byte, count and `filled` data bytes.
  static void Fill(Area& area, BYTE busy, DWORD count, size_t filled) {
    area()[kAudioBusyOffset] = busy;
    for (size_t i = 0; i < filled; ++i) area()[kAudioDataOffset + i] = DataByte(i);
    area.Set(kAudioCountOffset, count);
  }
};

TEST_F(PlayerAudio, FramesTakenTickByTick) {
  // What the device frame size comes to for the stereo codec.
  ASSERT_EQ(M().GetAudioFrameSize(), 1280);
  // Each delivered frame: the data bytes [from, from + valid), then zeros.
  struct Frame {
    size_t from, valid;
  };
  struct Case {
    const char* name;
    BYTE busy;
    DWORD count;
    int ticks;
    std::vector<std::vector<Frame>> perTick;  // frames delivered by each tick
    DWORD countAfterFirst;
  } cases[] = {
      {"two frames", 0, 2560, 3, {{{0, 1280}}, {{1280, 1280}}, {}}, 0},
      {"short chunk", 0, 700, 2, {{{0, 700}}, {}}, 0},
      {"busy", 1, 2560, 2, {{}, {}}, 2560},
      {"count beyond the memory", 0, 20000, 2, {{}, {}}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordingAudioInput input(&M(), nullptr);
    ASSERT_EQ(input.InitAudioInput(), 1);
    EXPECT_EQ(input.GetFrameSize(), 1280);
    Area area(kAudioMemName, kAudioMemBytes);
    ASSERT_NE(area(), nullptr);
    const size_t filled = std::min<size_t>(k.count, kAudioMemBytes - kAudioDataOffset);
    Fill(area, k.busy, k.count, filled);
    size_t seen = 0;
    for (int t = 0; t < k.ticks; ++t) {
      input.OnTick();
      if (t == 0) {
        EXPECT_EQ(area.U32(kAudioCountOffset), k.countAfterFirst);
        if (k.countAfterFirst == 0 && k.count <= kAudioMemBytes - kAudioDataOffset) {
          bool zero = true;
          for (size_t i = 0; i < filled; ++i) zero = zero && area()[kAudioDataOffset + i] == 0;
          EXPECT_TRUE(zero) << "the data taken is cleared for the tap";
        }
      }
      const auto frames = input.Frames();
      ASSERT_EQ(frames.size(), seen + k.perTick[t].size()) << "tick " << t + 1;
      for (const Frame& f : k.perTick[t]) {
        const auto& got = frames[seen++];
        ASSERT_EQ(got.size(), 1280u);
        for (size_t i = 0; i < got.size(); ++i) {
          const BYTE want = i < f.valid ? DataByte(f.from + i) : 0;
          ASSERT_EQ(static_cast<BYTE>(got[i]), want) << "tick " << t + 1 << " byte " << i;
        }
      }
    }
    EXPECT_EQ(input.DestroyAudioInput(), 1);
    area()[kAudioBusyOffset] = 0;
    area.Set(kAudioCountOffset, 0);
  }
}

TEST_F(PlayerAudio, NothingIsTakenWhileTheTapHoldsTheLock) {
  RecordingAudioInput input(&M(), nullptr);
  ASSERT_EQ(input.InitAudioInput(), 1);
  Area area(kAudioMemName, kAudioMemBytes);
  Fill(area, 0, 2560, 2560);
  {
    HeldLock tap(kAudioLockName);
    input.OnTick();
    EXPECT_TRUE(input.Frames().empty());
    EXPECT_EQ(area.U32(kAudioCountOffset), 2560u);
  }
  input.OnTick();
  ASSERT_EQ(input.Frames().size(), 1u);
  EXPECT_EQ(static_cast<BYTE>(input.Frames()[0][1279]), DataByte(1279));
}

TEST_F(PlayerAudio, AChunkThatWouldFillTheBufferIsDropped) {
  CAVInputFromPlayer* reader = CAVInputFromPlayer::GetInstance();
  Area area(kAudioMemName, kAudioMemBytes);
  ASSERT_TRUE(reader->HasView());
  Fill(area, 0, 12000, 12000);
  reader->Poll();
  EXPECT_EQ(reader->Buffered(), 12000);
  EXPECT_EQ(area.U32(kAudioCountOffset), 0u);
  Fill(area, 0, 1000, 1000);
  reader->Poll();
  EXPECT_EQ(reader->Buffered(), 12000);
  EXPECT_EQ(area.U32(kAudioCountOffset), 0u);
  EXPECT_EQ(area()[kAudioDataOffset], 0) << "the dropped chunk is cleared as well";
  // What was kept comes out in order, the rest of a read zeroed.
  std::vector<char> out(12800, 'x');
  int got = -1;
  reader->Read(out.data(), 12800, &got);
  EXPECT_EQ(got, 12000);
  EXPECT_EQ(static_cast<BYTE>(out[11999]), DataByte(11999));
  EXPECT_EQ(out[12000], 0);
  EXPECT_EQ(reader->Buffered(), 0);
  CAVInputFromPlayer::ReleaseInstance();
  EXPECT_EQ(CAVInputFromPlayer::Users(), 0);
}

TEST_F(PlayerAudio, StoppingAStoppedInputChangesNothing) {
  RecordingAudioInput input(&M(), nullptr);
  EXPECT_EQ(input.DestroyAudioInput(), 0);
  ASSERT_EQ(input.InitAudioInput(), 1);
  EXPECT_EQ(CAVInputFromPlayer::Users(), 1);
  EXPECT_EQ(input.DestroyAudioInput(), 1);
  EXPECT_EQ(CAVInputFromPlayer::Users(), 0);
  EXPECT_EQ(input.DestroyAudioInput(), 0);
}

TEST_F(PlayerAudio, ATimerThatWillNotStartIsReported) {
  CAVIOAudioInputFromPlayer::SetTimerForTest(CAVIOAudioInputFromPlayer::TimerForTest::kFail);
  plat::ui::RecordingAnswerer answers;
  RecordingAudioInput input(&M(), nullptr);
  EXPECT_EQ(input.InitAudioInput(), 0);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "初始化音频媒体输入失败");
  EXPECT_EQ(boxes[0].type & 0xF, static_cast<UINT>(MB_OK));
  EXPECT_EQ(CAVInputFromPlayer::Users(), 0) << "the reader is released";
  EXPECT_FALSE(input.IsRunning());
  EXPECT_EQ(input.DestroyAudioInput(), 0);
}

TEST_F(PlayerAudio, TheTimerTicksOnItsOwnUntilStopped) {
  CAVIOAudioInputFromPlayer::SetTimerForTest(CAVIOAudioInputFromPlayer::TimerForTest::kReal);
  EXPECT_EQ(CAVIOAudioInputFromPlayer::PeriodMs(1280), 20u);
  EXPECT_EQ(CAVIOAudioInputFromPlayer::PeriodMs(960), 15u);
  RecordingAudioInput input(&M(), nullptr);
  Area area(kAudioMemName, kAudioMemBytes);
  ASSERT_EQ(input.InitAudioInput(), 1);
  Fill(area, 0, 2560, 2560);
  ASSERT_TRUE(testing_support::WaitFor([&] { return input.Frames().size() >= 2; }));
  EXPECT_EQ(input.DestroyAudioInput(), 1);
  // The tick thread has ended: what a tap writes now stays where it is.
  const size_t frames = input.Frames().size();
  Fill(area, 0, 2560, 2560);
  EXPECT_EQ(area.U32(kAudioCountOffset), 2560u);
  EXPECT_EQ(input.Frames().size(), frames);
  EXPECT_EQ(input.Frames()[0].size(), 1280u);
  EXPECT_EQ(static_cast<BYTE>(input.Frames()[1][0]), DataByte(1280));
}

// ---- Video

class PlayerVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::media::SetSoundBackend("null");
    plat::RemoveFileMapping(kVideoMemName);
    // The input's timer never comes due on its own: the tests tick it.
    plat::TestClock::Install(1000);
    M().SetVideoSize(2);
  }
  void TearDown() override {
    CAVIODevManager::Release();
    plat::TestClock::Uninstall();
    plat::RemoveFileMapping(kVideoMemName);
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }
  static constexpr DWORD kFrame320 = 320 * 240 * 3;

  // A frame offered the way the tap offers it.
  static void Offer(Area& area, DWORD w, DWORD h, DWORD size, BYTE seed) {
    area.Set(kVideoWantedWidthOffset, w);
    area.Set(kVideoWantedHeightOffset, h);
    area.Set(kVideoBytesPerPixelOffset, 3);
    for (DWORD i = 0; i < std::min<DWORD>(size, kVideoPixelBytes); ++i)
      area()[kVideoPixelsOffset + i] = static_cast<BYTE>(seed + i % 251);
    area.Set(kVideoFrameSizeOffset, size);
  }
  static bool Holds(const char* frame, DWORD size, BYTE seed) {
    if (!frame) return false;
    for (DWORD i = 0; i < size; ++i)
      if (static_cast<BYTE>(frame[i]) != static_cast<BYTE>(seed + i % 251)) return false;
    return true;
  }
  static bool Blank(const char* frame, DWORD size) {
    for (DWORD i = 0; i < size; ++i)
      if (frame[i] != 0) return false;
    return true;
  }
};

TEST_F(PlayerVideo, FramesOfTheDeviceSizeAreTakenAndRepeatedAcrossAFormatChange) {
  ASSERT_EQ(M().GetBitampInfo()->bmiHeader.biWidth, 320);
  // An overlay input keeps the last frame it was handed where a test can see it.
  CAVIOVideoInputFromPlayer input(&M(), "", 1, nullptr);
  ASSERT_EQ(input.InitVideoInput(), 1);
  Area area(kVideoMemName, kVideoMemBytes);
  char* seen = input.GetVideoData();
  ASSERT_NE(seen, nullptr);

  Offer(area, 320, 240, kFrame320, 9);
  input.OnTimer(input.TimerId());
  EXPECT_TRUE(Holds(seen, kFrame320, 9));
  EXPECT_EQ(area.U32(kVideoFrameSizeOffset), 0u) << "taken";

  // The memory asks for another format: the reader's wanted one goes in and
  // the last frame stands in.
  std::memset(seen, 0, kFrame320);
  Offer(area, 352, 288, 0, 0);
  input.OnTimer(input.TimerId());
  EXPECT_EQ(area.U32(kVideoWantedWidthOffset), 320u);
  EXPECT_EQ(area.U32(kVideoWantedHeightOffset), 240u);
  EXPECT_EQ(area.U32(kVideoBytesPerPixelOffset), 3u);
  EXPECT_TRUE(Holds(seen, kFrame320, 9)) << "the last frame is delivered again";

  // The device now takes 176 × 144: the wanted size changes again, and a
  // 320 × 240 frame is no frame for it.
  std::memset(seen, 0, kFrame320);
  M().SetVideoSize(1);
  input.OnTimer(input.TimerId());
  EXPECT_EQ(area.U32(kVideoWantedWidthOffset), 176u);
  EXPECT_EQ(area.U32(kVideoWantedHeightOffset), 144u);
  EXPECT_TRUE(Blank(seen, kFrame320));
  EXPECT_EQ(input.DestroyVideoInput(), 1);
}

TEST_F(PlayerVideo, EmptyAndUntrueSizeWordsDeliverNothing) {
  CAVIOVideoInputFromPlayer input(&M(), "", 1, nullptr);
  ASSERT_EQ(input.InitVideoInput(), 1);
  Area area(kVideoMemName, kVideoMemBytes);
  char* seen = input.GetVideoData();
  struct Case {
    const char* name;
    DWORD word;
    DWORD after;
  } cases[] = {
      {"free", 0, 0},
      {"beyond the memory", 999999, 0},
      {"not the wanted size", kFrame320 + 3, 0},
      {"a smaller frame", 176 * 144 * 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::memset(seen, 0, kFrame320);
    Offer(area, 320, 240, k.word, 4);
    input.OnTimer(input.TimerId());
    EXPECT_TRUE(Blank(seen, kFrame320));
    EXPECT_EQ(area.U32(kVideoFrameSizeOffset), k.after);
  }
  // Another id than its own is not its timer.
  Offer(area, 320, 240, kFrame320, 4);
  input.OnTimer(input.TimerId() + 1);
  EXPECT_EQ(area.U32(kVideoFrameSizeOffset), kFrame320);
}

TEST_F(PlayerVideo, NothingIsTakenWhileTheTapHoldsTheLock) {
  CAVIOVideoInputFromPlayer input(&M(), "", 1, nullptr);
  ASSERT_EQ(input.InitVideoInput(), 1);
  Area area(kVideoMemName, kVideoMemBytes);
  char* seen = input.GetVideoData();
  Offer(area, 320, 240, kFrame320, 6);
  input.OnTimer(input.TimerId());
  ASSERT_TRUE(Holds(seen, kFrame320, 6));
  // A tick that does not get the lock delivers nothing, not even the last frame.
  std::memset(seen, 0, kFrame320);
  Offer(area, 320, 240, kFrame320, 8);
  {
    HeldLock tap(kVideoLockName);
    input.OnTimer(input.TimerId());
    EXPECT_TRUE(Blank(seen, kFrame320));
    EXPECT_EQ(area.U32(kVideoFrameSizeOffset), kFrame320);
  }
  input.OnTimer(input.TimerId());
  EXPECT_TRUE(Holds(seen, kFrame320, 8));
}

TEST_F(PlayerVideo, TheFrameRateSetsTheTimer) {
  CAVIOVideoInputFromPlayer input(&M(), "", 1, nullptr);
  EXPECT_EQ(input.TimerId(), static_cast<unsigned>(input.GetVideoInputID()) + 2000u);
  ASSERT_EQ(input.InitVideoInput(), 1);
  EXPECT_EQ(input.IntervalMs(), 40u) << "25 frames a second";
  EXPECT_EQ(input.SetVideoInputFrame(10), 1);
  EXPECT_EQ(input.IntervalMs(), 100u);
  EXPECT_EQ(input.SetVideoInputFrame(0), 1);
  EXPECT_EQ(input.IntervalMs(), 100u) << "no rate leaves the pace as it was";
  Area area(kVideoMemName, kVideoMemBytes);
  Offer(area, 320, 240, kFrame320, 2);
  // Its own timer takes the frame once its 100 ms have passed (the timer
  // service fires a timer when more than its interval has gone by).
  plat::TestClock::Advance(101);
  // The memory is marked taken while the frame is read, before it reaches
  // the device's buffer: wait for both.
  ASSERT_TRUE(testing_support::WaitFor([&] {
    return area.U32(kVideoFrameSizeOffset) == 0 && Holds(input.GetVideoData(), kFrame320, 2);
  }));
  EXPECT_EQ(input.DestroyVideoInput(), 1);
  // Stopped: frames stay in the memory.
  Offer(area, 320, 240, kFrame320, 3);
  plat::TestClock::Advance(1000);
  input.OnTimer(input.TimerId());
  EXPECT_EQ(area.U32(kVideoFrameSizeOffset), kFrame320);
}

TEST_F(PlayerVideo, ANewReaderClearsAFrameLeftOver) {
  Area area(kVideoMemName, kVideoMemBytes);
  Offer(area, 320, 240, kFrame320, 1);
  CAVIOVideoInputFromPlayer input(&M(), "", 1, nullptr);
  ASSERT_EQ(input.InitVideoInput(), 1);
  EXPECT_EQ(area.U32(kVideoFrameSizeOffset), 0u);
}

}  // namespace
