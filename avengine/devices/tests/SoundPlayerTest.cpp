/*
 * Plays generated waves through a backend that writes each stream to a numbered out-N.wav in a
 * scratch directory, and judges the player by the bytes in those files. Playing and reaping go on
 * in the background, so the tests poll with WaitFor instead of expecting results at once. The
 * player and its bound window are shared by the whole process, so the fixture stops all sounds
 * before and after each test. The last two tests need a fresh process and run in a child.
 */
#include "avengine/devices/SoundPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/ui/Resources.h"
#include "testing/common/WaitFor.h"

namespace Mevo_Playsound {
namespace {

using sound_test::Le16;
using testing_support::WaitFor;

// The usual PCM layout: 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header,
// with the samples after them.
constexpr size_t kWavHeader = 44;
// Made-up values with no window behind them; the tests only pass them in and compare them.
HWND const kFirstWindow = reinterpret_cast<HWND>(0x5101);
HWND const kOtherWindow = reinterpret_cast<HWND>(0x5202);

// The player of the process, bound once to the first window; finished sounds
// are looked for every 50 ms here.
void BindOnce() {
  // A function-local static runs this once per process, however many tests call BindOnce. The
  // handle is never deleted and so stays valid for the later checks.
  static CDSoundPlay* first = [] {
    SetReaperPeriod(50);
    auto* handle = new CDSoundPlay;
    handle->Init(kFirstWindow);
    return handle;
  }();
  ASSERT_EQ(first->GetWindow(), kFirstWindow);
}

// 16-bit mono samples at 8 kHz: a loud square wave with a ramp on it.
std::vector<BYTE> Samples16(int frames) {
  std::vector<BYTE> v;
  // The square wave repeats every 20 frames and the ramp every 9, so the pattern as a whole
  // repeats only after 180 frames and a shifted copy does not match. Values stay within 16 bits:
  // the peak is 20000 + 37 * 8 = 20296.
  for (int i = 0; i < frames; ++i) Le16(v, static_cast<unsigned>(static_cast<int16_t>((i % 20 < 10 ? 20000 : -20000) + 37 * (i % 9))));
  return v;
}
std::vector<BYTE> Samples8(int frames) {
  std::vector<BYTE> v;
  for (int i = 0; i < frames; ++i) v.push_back(static_cast<BYTE>(i % 20 < 10 ? 250 - i % 7 : 3 + i % 7));
  return v;
}

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before BindOnce, so the player made by the first test already finds this backend.
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + dir_.path()));
    BindOnce();
    StopAllSounds();
  }
  void TearDown() override {
    // Sounds are stopped while dir_ still exists: the fixture's members are destroyed only after
    // TearDown.
    StopAllSounds();
    plat::media::ForgetSoundBackend();
  }

  std::string WriteWave(const std::string& name, WORD bits, const std::vector<BYTE>& data) {
    const std::string path = dir_ / name;
    sound_test::WriteAll(path, sound_test::WaveFile(1, 1, 8000, bits, data));
    return path;
  }
  // Gives the sample bytes written so far to the n-th stream, counted from 1, and nothing while
  // the file holds no more than its header. It may be called while the stream is still being
  // written.
  std::vector<BYTE> Played(int n) {
    std::vector<BYTE> all = sound_test::ReadAll(dir_ / ("out-" + std::to_string(n) + ".wav"));
    if (all.size() <= kWavHeader) return {};
    return std::vector<BYTE>(all.begin() + kWavHeader, all.end());
  }
  int OutFiles() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      if (e.path().filename().string().rfind("out-", 0) == 0) ++n;
    }
    return n;
  }

  sound_test::ScratchDir dir_;
};

// A failed load still gives a handle that must be deleted. Its Stop returns 1 for nothing to stop,
// where stopping a live sound returns 0.
TEST_F(SoundPlayerTest, AnUnknownNameGivesAHandleWithoutSound) {
  CDSoundPlay* handle = CreateSound(kFirstWindow, (dir_ / "missing.wav").c_str(), 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(SoundCount(), 0);
  EXPECT_EQ(OutFiles(), 0);
  EXPECT_EQ(handle->Stop(), 1);
  EXPECT_EQ(handle->SetVolume(1, 2, 3), 1);
  delete handle;
}

// Volumes are hundredths of a decibel: -600 is -6 dB, a gain of 10^(-600/2000), about 0.501. A
// 16-bit sample of 20000 should come out near 10024. 8-bit samples are unsigned around 128, so 250
// becomes 128 + 122 * 0.501, about 189.
TEST_F(SoundPlayerTest, ALoopPlaysItsSamplesAtTheVolumeAgainAndAgain) {
  struct Case {
    const char* what;
    WORD bits;
    int volume;
    double gain;
  };
  const Case cases[] = {
      {"16-bit at -600", 16, -600, std::pow(10.0, -0.3)},
      {"8-bit at -600", 8, -600, std::pow(10.0, -0.3)},
      {"16-bit at 0", 16, 0, 1.0},
      {"a positive volume is refused: full", 16, 300, 1.0},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int frames = 1600;  // 0.2 s
    const std::vector<BYTE> data = c.bits == 16 ? Samples16(frames) : Samples8(frames);
    const std::string path = WriteWave(std::string("loop") + std::to_string(file) + ".wav", c.bits, data);
    CDSoundPlay* handle = CreateSoundEx(kFirstWindow, path.c_str(), 1, c.volume);
    // Inputs are numbered from 0 but output streams from 1, so loop0.wav is heard in out-1.wav.
    ++file;
    // Three whole copies must be there before the loops below index into them.
    ASSERT_TRUE(WaitFor([&] { return Played(file).size() >= 3 * data.size(); }));
    const std::vector<BYTE> played = Played(file);
    for (size_t copy = 0; copy < 3; ++copy) {
      for (int i = 0; i < frames; ++i) {
        double want;
        long got;
        if (c.bits == 16) {
          want = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8) * c.gain;
          const size_t at = copy * data.size() + 2 * i;
          got = static_cast<int16_t>(played[at] | played[at + 1] << 8);
        } else {
          want = 128 + (data[i] - 128) * c.gain;
          got = played[copy * data.size() + i];
        }
        // One step either way leaves room for rounding the scaled sample.
        ASSERT_LE(std::abs(got - want), 1.0) << "copy " << copy << " frame " << i;
      }
    }
    EXPECT_EQ(handle->Stop(), 0);
    delete handle;
  }
}

TEST_F(SoundPlayerTest, AFinishedSoundIsReapedAndThenHasNothingToStop) {
  const std::string path = WriteWave("short.wav", 16, Samples16(400));  // 50 ms
  CDSoundPlay* handle = CreateSound(kFirstWindow, path.c_str(), 0);
  EXPECT_EQ(SoundCount(), 1);
  // Exactly 400 frames of 2 bytes: the sound was played once, not looped.
  ASSERT_TRUE(WaitFor([&] { return Played(1).size() == 800u; }));
  ASSERT_TRUE(WaitFor([&] { return SoundCount() == 0; }));
  EXPECT_EQ(handle->Stop(), 1);
  ReleaseSound(handle);
}

// The session API forgets a handle as soon as it released it: a handle whose
// sound is gone (reaped, or never loaded) must not stay behind.
TEST_F(SoundPlayerTest, ReleasingAHandleWithoutSoundFreesIt) {
  // Compared with a starting count instead of zero, as the handle made by BindOnce outlives each
  // test.
  const int before = HandleCount();
  const std::string path = WriteWave("brief.wav", 16, Samples16(80));  // 10 ms
  CDSoundPlay* finished = CreateSound(kFirstWindow, path.c_str(), 0);
  ASSERT_TRUE(WaitFor([&] { return SoundCount() == 0; }));
  // Reaping removes the sound but not its handle, which remains until ReleaseSound.
  ASSERT_EQ(HandleCount(), before + 1);
  ReleaseSound(finished);
  EXPECT_EQ(HandleCount(), before);
  const std::string missing = dir_ / "missing.wav";
  for (int i = 0; i < 1000; ++i) ReleaseSound(CreateSound(kFirstWindow, missing.c_str(), i % 2));
  EXPECT_EQ(HandleCount(), before);
  EXPECT_EQ(SoundCount(), 0);
}

TEST_F(SoundPlayerTest, TwoHandlesOfOneNameHaveTwoStreams) {
  const std::string path = WriteWave("twice.wav", 16, Samples16(800));
  CDSoundPlay* a = CreateSound(kFirstWindow, path.c_str(), 1);
  CDSoundPlay* b = CreateSound(kFirstWindow, path.c_str(), 1);
  EXPECT_EQ(SoundCount(), 2);
  ASSERT_TRUE(WaitFor([&] { return !Played(1).empty() && !Played(2).empty(); }));
  ReleaseSound(a);  // stopped and deleted
  EXPECT_EQ(SoundCount(), 1);
  const size_t bAtStop = Played(2).size();
  // 1600 bytes are one pass of the 800 frames, so the second stream runs on for more than a whole
  // loop after the first was released.
  ASSERT_TRUE(WaitFor([&] { return Played(2).size() > bAtStop + 1600; }));
  ReleaseSound(b);
  EXPECT_EQ(SoundCount(), 0);
}

TEST_F(SoundPlayerTest, AWaveResourceOfTheProgramPlays) {
  const std::vector<BYTE> data = Samples16(400);
  const std::string path = WriteWave("ring-resource.wav", 16, data);
  HINSTANCE program = plat::ui::ModuleHandle(nullptr);
  plat::ui::RegisterResourceFile(program, plat::ui::ResourceType::Sound, "SOUNDTESTRING", path);
  CDSoundPlay* handle = CreateSound(kFirstWindow, "SOUNDTESTRING", 0);
  ASSERT_TRUE(WaitFor([&] { return Played(1) == data; }));
  plat::ui::ClearResources(program);
  StopAllSounds();
  delete handle;
}

// Init on a second window returns 0 and changes nothing: the binding stays, and the refused handle
// has no window of its own.
TEST_F(SoundPlayerTest, TheFirstWindowStaysBound) {
  CDSoundPlay other;
  EXPECT_EQ(other.Init(kOtherWindow), 0);
  EXPECT_EQ(BoundWindow(), kFirstWindow);
  EXPECT_EQ(other.GetWindow(), nullptr);
}

TEST_F(SoundPlayerTest, StopAllSoundsEndsALoop) {
  const std::string loop = WriteWave("loop.wav", 16, Samples16(800));
  CDSoundPlay* handle = CreateSound(kFirstWindow, loop.c_str(), 1);
  // Two passes of 1600 bytes show that it really loops before it is stopped.
  ASSERT_TRUE(WaitFor([&] { return Played(1).size() >= 3200u; }));
  StopAllSounds();
  EXPECT_EQ(SoundCount(), 0);
  const size_t atStop = Played(1).size();
  // A later sound plays to its end; the loop wrote nothing meanwhile.
  const std::string once = WriteWave("once.wav", 16, Samples16(1600));
  CDSoundPlay* after = CreateSound(kFirstWindow, once.c_str(), 0);
  ASSERT_TRUE(WaitFor([&] { return Played(2).size() == 3200u && SoundCount() == 0; }));
  EXPECT_EQ(Played(1).size(), atStop);
  EXPECT_EQ(handle->Stop(), 1);
  delete handle;
  delete after;
}

// Runs in a process of its own, where the player is made with no output.
TEST(SoundPlayerNoDevice, NothingLoadsWithoutAnOutputDevice) {
  // This style starts the test program again for the child and runs only this test there, so no
  // player made by earlier tests exists in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // BindOnce is not called in the child, so CreateSound itself must bind the window, even though
  // no sound can be loaded.
  EXPECT_EXIT(
      {
        sound_test::ScratchDir dir;
        plat::media::SetSoundBackend("wav:" + dir.path());
        plat::SetSoundDeviceCounts(1, 0);
        sound_test::WriteAll(dir / "a.wav", sound_test::WaveFile(1, 1, 8000, 16, Samples16(100)));
        CDSoundPlay* handle = CreateSound(kFirstWindow, (dir / "a.wav").c_str(), 1);
        const bool ok = handle && SoundCount() == 0 && handle->Stop() == 1 && BoundWindow() == kFirstWindow;
        std::exit(ok ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// The library going away with a loop still playing stops it and ends cleanly.
TEST(SoundPlayerUnload, ALoopStillPlayingAtExitIsStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit destroys static objects but not the locals of this block, so the player shuts down
  // with the loop still running and the scratch directory not yet destroyed.
  EXPECT_EXIT(
      {
        sound_test::ScratchDir dir;
        plat::media::SetSoundBackend("wav:" + dir.path());
        sound_test::WriteAll(dir / "a.wav", sound_test::WaveFile(1, 1, 8000, 16, Samples16(800)));
        // Kept to the end, as a host keeps its handles.
        static CDSoundPlay* handle = CreateSound(kFirstWindow, (dir / "a.wav").c_str(), 1);
        const bool playing = handle && SoundCount() == 1 && WaitFor([&] {
          return sound_test::ReadAll(dir / "out-1.wav").size() > kWavHeader + 3200;
        });
        std::exit(playing ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Mevo_Playsound
