/*
 * Plays WAVE sounds through PlaySound into files that stand in for a sound card, so tests can
 * compare the very bytes that came out. The fixture points the sound backend at one scratch folder
 * and the program folder at another; the first device opened shows up as out-1.wav, the next as
 * out-2.wav. Tests that depend on timing hold a test clock, which they advance themselves, while
 * WaitFor grants the player real time to react to each advance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/sys/Path.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace sound_test;
using testing_support::WaitFor;

// Sound bytes of `n` bytes that differ from those of another `seed`.
std::vector<BYTE> Pattern(size_t n, int seed) {
  std::vector<BYTE> v(n);
  // The product wraps at a byte: seed 3 gives 3, 6, 9 and so on, and index 85 gives 258, stored as
  // 2.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * seed + seed);
  return v;
}

// The sound bytes an output file holds so far (empty while it has none).
std::vector<BYTE> Played(const std::string& path) {
  const std::vector<BYTE> file = ReadAll(path);
  plat::media::WavInfo info;
  // ReadAll gives no bytes for a file that is not there, so a test may poll an output before its
  // device has opened.
  if (!plat::media::ParseWav(file.data(), file.size(), info)) return {};
  return std::vector<BYTE>(file.begin() + info.dataOffset, file.begin() + info.dataOffset + info.dataBytes);
}

// Moves the test clock 20 ms at a time, giving the player a moment to refill
// the device each time, as a real device's pace would, until `cond` holds.
bool AdvanceUntil(const std::function<bool()>& cond, int maxSteps = 400) {
  // 400 steps cover 8 seconds of clock time. The condition is tested before each advance, so the
  // clock stops moving as soon as it holds.
  for (int i = 0; i < maxSteps; ++i) {
    if (cond()) return true;
    plat::TestClock::Advance(20);
    WaitFor(cond, 10);
  }
  // Catches a condition that came true only after the last advance.
  return cond();
}

class PlaySoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + out_.path()));
    // Makes a relative name such as sound\Warning.wav resolve to a file below program_.
    plat::SetProgramFolder(program_.path());
    std::filesystem::create_directories(program_ / "sound");
  }
  void TearDown() override {
    // Stops whatever still plays, such as a loop left running by a failed assertion, before the
    // scratch folders are removed by their destructors.
    PlaySound(nullptr, nullptr, 0);
    plat::SetProgramFolder("");
  }
  ScratchDir out_;
  ScratchDir program_;
};

TEST_F(PlaySoundTest, AsyncReturnsAtOnceAndTheSamplesReachTheDevice) {
  plat::ScopedTestClock clock(0);
  const std::vector<BYTE> sound = Pattern(16000, 3);  // half a second of 8 kHz mono 16-bit
  WriteAll(program_ / "sound/Warning.wav", WaveFile(1, 1, 8000, 16, sound));
  // With the clock standing nothing can have played when the call returns.
  ASSERT_TRUE(PlaySound("sound\\Warning.wav", nullptr, SND_ASYNC | SND_FILENAME));
  // The file appears although the clock stands: opening the device needs real time only, playing
  // needs clock time.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out_ / "out-1.wav"); }, 3000));
  EXPECT_TRUE(Played(out_ / "out-1.wav").empty());
  // At 16000 bytes a second a 20 ms step is worth 320 bytes, so the whole sound takes about 50
  // steps.
  ASSERT_TRUE(AdvanceUntil([&] { return Played(out_ / "out-1.wav").size() == sound.size(); }));
  EXPECT_EQ(Played(out_ / "out-1.wav"), sound);
  const std::vector<BYTE> file = ReadAll(out_ / "out-1.wav");
  // In a canonical header the channel count stands at byte 22 and the sample rate at byte 24.
  EXPECT_EQ(ReadLe16(file, 22), 1u);
  EXPECT_EQ(ReadLe32(file, 24), 8000u);
}

TEST_F(PlaySoundTest, ARecordingPlayerTakesEveryCallAndNothingReachesTheDevice) {
  WriteAll(program_ / "sound/Warning.wav", WaveFile(1, 1, 8000, 16, Pattern(1600, 5)));
  const std::vector<BYTE> image = WaveFile(1, 1, 8000, 16, Pattern(160, 7));
  // Declared outside the block so that the requests outlive the recorder, whose scope decides how
  // long calls are intercepted.
  std::vector<plat::media::SoundRequest> calls;
  {
    plat::media::RecordingSounds recorder;
    EXPECT_TRUE(PlaySound("sound\\Warning.wav", nullptr, SND_ASYNC | SND_FILENAME));
    EXPECT_TRUE(PlaySound("sound\\Missing.wav", nullptr, SND_ASYNC | SND_FILENAME));
    EXPECT_TRUE(PlaySound(reinterpret_cast<LPCSTR>(image.data()), nullptr, SND_MEMORY | SND_SYNC));
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
    calls = recorder.Requests();
  }
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].sound, "sound\\Warning.wav");
  EXPECT_EQ(calls[0].target, program_ / "sound/Warning.wav");
  EXPECT_EQ(calls[0].flags, static_cast<DWORD>(SND_ASYNC | SND_FILENAME));
  EXPECT_EQ(calls[1].sound, "sound\\Missing.wav");
  EXPECT_FALSE(calls[1].target.empty());  // named, though nothing is there
  EXPECT_TRUE(calls[2].sound.empty());
  // SND_SYNC is zero, so only SND_MEMORY is left to see in the recorded flags.
  EXPECT_EQ(calls[2].flags, static_cast<DWORD>(SND_MEMORY));
  EXPECT_TRUE(calls[3].stop);
  EXPECT_FALSE(std::filesystem::exists(out_ / "out-1.wav"));
  // Without the recorder the player plays again.
  ASSERT_TRUE(PlaySound("sound\\Warning.wav", nullptr, SND_ASYNC | SND_FILENAME));
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(out_ / "out-1.wav"); }, 3000));
}

TEST_F(PlaySoundTest, ASecondSoundStopsTheFirst) {
  plat::ScopedTestClock clock(0);
  WriteAll(program_ / "sound/a.wav", WaveFile(1, 1, 8000, 16, Pattern(1600, 5)));  // 100 ms, looped
  WriteAll(program_ / "sound/b.wav", WaveFile(1, 1, 8000, 16, Pattern(3200, 7)));
  ASSERT_TRUE(PlaySound((program_.path() + "/sound/a.wav").c_str(), nullptr, SND_ASYNC | SND_LOOP | SND_FILENAME));
  // 4000 bytes are two and a half passes over the 1600 byte sound, so the loop must have wrapped.
  ASSERT_TRUE(AdvanceUntil([&] { return Played(out_ / "out-1.wav").size() >= 4000; })) << "loops past its end";
  EXPECT_FALSE(PlaySound("sound\\b.wav", nullptr, SND_ASYNC | SND_NOSTOP)) << "a sound plays";
  ASSERT_TRUE(PlaySound("sound\\b.wav", nullptr, SND_ASYNC));
  // Measured right after the call returns: the first sound must already be stopped by then, or the
  // later comparison fails.
  const size_t firstStopped = Played(out_ / "out-1.wav").size();
  // The 200 ms this takes would add another two passes to out-1.wav if the loop were still
  // running.
  ASSERT_TRUE(AdvanceUntil([&] { return Played(out_ / "out-2.wav").size() == 3200; }));
  EXPECT_EQ(Played(out_ / "out-1.wav").size(), firstStopped) << "the first went on after the second started";
  EXPECT_EQ(Played(out_ / "out-2.wav"), Pattern(3200, 7));
}

TEST_F(PlaySoundTest, NullStopsALoopingSound) {
  plat::ScopedTestClock clock(0);
  // 800 bytes of 8-bit mono last 100 ms, so the 1600 bytes awaited below are two passes.
  WriteAll(program_ / "sound/a.wav", WaveFile(1, 1, 8000, 8, Pattern(800, 9)));
  ASSERT_TRUE(PlaySound("sound\\a.wav", nullptr, SND_ASYNC | SND_LOOP));
  ASSERT_TRUE(AdvanceUntil([&] { return Played(out_ / "out-1.wav").size() >= 1600; }));
  ASSERT_TRUE(PlaySound(nullptr, nullptr, 0));
  const size_t stopped = Played(out_ / "out-1.wav").size();
  // A second of clock time would bring 8000 more bytes if the loop were still alive.
  plat::TestClock::Advance(1000);
  testing_support::PumpFor(100);
  EXPECT_EQ(Played(out_ / "out-1.wav").size(), stopped);
}

TEST_F(PlaySoundTest, MemoryImageAndSynchronousPlay) {
  // 50 ms of sound on the test clock: the call returns once all of it has
  // played, and not while the clock has moved on only part of the way.
  plat::ScopedTestClock clock(0);
  const std::vector<BYTE> sound = Pattern(800, 11);
  std::vector<BYTE> image = WaveFile(1, 1, 8000, 16, sound);
  // Stays at -1 while the call is blocked; atomic because the player thread writes it and this
  // thread polls it.
  std::atomic<int> result{-1};
  // A synchronous call blocks its caller, so it runs on a thread of its own while this one moves
  // the clock.
  std::thread player([&] {
    result = PlaySound(reinterpret_cast<LPCSTR>(image.data()), nullptr, SND_MEMORY | SND_SYNC) ? 1 : 0;
  });
  // Ten milliseconds (160 bytes) a step, each given time to be written,
  // until 20 ms have played: the call is still playing.
  size_t played = 0;
  for (int step = 0; step < 20 && played < 320; ++step) {
    plat::TestClock::Advance(10);
    WaitFor([&] { return Played(out_ / "out-1.wav").size() > played; }, 1000);
    played = Played(out_ / "out-1.wav").size();
  }
  // Only non-fatal checks until the join: an early return would destroy a joinable std::thread,
  // which terminates the program.
  EXPECT_GE(played, 320u);
  EXPECT_LT(played, sound.size());
  EXPECT_EQ(result.load(), -1) << "returned with " << played << " of " << sound.size() << " bytes played";
  const bool returned = AdvanceUntil([&] { return result.load() != -1; });
  player.join();
  ASSERT_TRUE(returned);
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(Played(out_ / "out-1.wav"), sound);
}

TEST_F(PlaySoundTest, RefusesWhatItCannotPlay) {
  WriteAll(program_ / "sound/float.wav", WaveFile(3, 1, 8000, 16, Pattern(100, 1)));
  WriteAll(program_ / "sound/text.wav", std::vector<BYTE>{'h', 'e', 'l', 'l', 'o'});
  WriteAll(program_ / "sound/ok.wav", WaveFile(1, 1, 8000, 16, Pattern(100, 1)));
  struct Case {
    const char* what;
    const char* name;
    DWORD flags;
  } cases[] = {
      {"missing file", "sound\\missing.wav", SND_ASYNC | SND_FILENAME},
      {"not PCM", "sound\\float.wav", SND_ASYNC | SND_FILENAME},
      {"not a WAVE file", "sound\\text.wav", SND_ASYNC},
      {"loop without async", "sound\\ok.wav", SND_LOOP},
      {"a resource", "WARN", SND_RESOURCE | SND_ASYNC},
      {"an alias", "SystemStart", SND_ALIAS | SND_ASYNC},
  };
  for (const Case& c : cases) EXPECT_FALSE(PlaySound(c.name, nullptr, c.flags)) << c.what;
  EXPECT_FALSE(std::filesystem::exists(out_ / "out-1.wav")) << "no device opened for a refused sound";
  // The call is given no length for a memory image, so the refusal has to come from the header
  // bytes themselves.
  std::vector<BYTE> notRiff = {'R', 'I', 'F', 'X', 0, 0, 0, 0};
  EXPECT_FALSE(PlaySound(reinterpret_cast<LPCSTR>(notRiff.data()), nullptr, SND_MEMORY | SND_ASYNC));
}

TEST_F(PlaySoundTest, WithoutAPlaybackDeviceItFails) {
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + out_.path() + "/no/such/folder"));
  WriteAll(program_ / "sound/ok.wav", WaveFile(1, 1, 8000, 16, Pattern(100, 1)));
  // The sound itself is playable, and even an asynchronous call reports that the device could not
  // be opened.
  EXPECT_FALSE(PlaySound("sound\\ok.wav", nullptr, SND_ASYNC));
}

}  // namespace
