/*
 * Runs the waveIn and waveOut calls against backends that need no sound card. A test opens a
 * device, prepares and queues headers, moves the test clock on and then waits for the header flags
 * or the thread messages to show what the device has done in the meantime. The null backend serves
 * timing, order and error codes, the WAV backend the sound itself, and small backends defined here
 * serve failure and device names. The chosen backend is shared by the whole process, so the
 * WaveTest fixture selects it anew for its tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/Tick.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/SoundLog.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace sound_test;
using testing_support::WaitFor;

constexpr DWORD kFrame = 1280;  // 20 ms of 16 kHz stereo 16-bit

// The device changes the flags while a test polls them, so they are read atomically; a plain read
// in a wait loop would be a data race.
DWORD Flags(WAVEHDR& h) { return std::atomic_ref<DWORD>(h.dwFlags).load(); }

class WaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::EnsureMessageQueue();
    // Notices left over from an earlier test in this process.
    plat::ThreadMessage stale;
    // A leftover message would otherwise be taken for the first notice of the test's own device.
    while (plat::PeekMessage(stale)) {
    }
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  }
  // The thread that runs the test is the one that CALLBACK_THREAD notices are sent to, and it
  // reads them itself between the steps.
  const DWORD me_ = plat::GetCurrentThreadId();
  const WAVEFORMATEX fmt_ = Pcm(2, 16000, 16);
};

// A capture device on the null backend with three buffers of one frame each,
// started at tick 1000 of the test clock.
class NullCaptureTest : public WaveTest {
 protected:
  void SetUp() override {
    WaveTest::SetUp();
    ASSERT_EQ(waveInOpen(&in_, 0, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    plat::ThreadMessage msg;
    // The open notice is taken out here, so the tests find only what capture posts.
    ASSERT_EQ(plat::GetMessage(msg, 1000), plat::kGetMessageOk);
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WIM_OPEN));
    for (int i = 0; i < 3; ++i) {
      // Neither silence nor a cleared buffer, so that zeros found later prove the device wrote
      // them.
      data_[i].assign(kFrame, 0xAA);
      hdr_[i].lpData = reinterpret_cast<LPSTR>(data_[i].data());
      hdr_[i].dwBufferLength = kFrame;
      // A header has to be prepared before it is queued. All three are queued before the start, so
      // no sound falls into a gap.
      ASSERT_EQ(waveInPrepareHeader(in_, &hdr_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(in_, &hdr_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // The null check is for a test that has closed the device itself. Reset comes first because a
    // close is refused while buffers are queued.
    if (in_ != nullptr) {
      EXPECT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
      EXPECT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
    }
  }
  // As a member it is in place before SetUp opens the device and goes away only after TearDown, so
  // the device never sees the real clock.
  plat::ScopedTestClock clock_{1000};
  HWAVEIN in_ = nullptr;
  std::vector<BYTE> data_[3];
  WAVEHDR hdr_[3];
};

TEST_F(NullCaptureTest, OneFullBufferPerTwentyMillisecondsOfTheClockInOrder) {
  plat::ThreadMessage msg;
  // The 150 ms pass in real time while the test clock stays at 1000: the device must go by the
  // latter.
  EXPECT_FALSE(NextData(msg, 150)) << "captured while the clock stood";
  for (int i = 0; i < 3; ++i) {
    // 20 ms of 16 kHz stereo 16-bit sound are 1280 bytes, exactly one buffer.
    plat::TestClock::Advance(20);
    ASSERT_TRUE(NextData(msg, 3000)) << i;
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WIM_DATA));
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(in_));
    ASSERT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr_[i]));
    EXPECT_EQ(hdr_[i].dwBytesRecorded, kFrame);
    EXPECT_TRUE(Flags(hdr_[i]) & WHDR_DONE);
    EXPECT_FALSE(Flags(hdr_[i]) & WHDR_INQUEUE);
    EXPECT_EQ(data_[i], std::vector<BYTE>(kFrame, 0)) << "silence";
    EXPECT_FALSE(NextData(msg, 60)) << "a second buffer within one 20 ms step";
  }
}

TEST_F(NullCaptureTest, ResetReturnsEveryQueuedBufferBeforeItReturns) {
  // 30 ms are 1920 bytes: 1280 fill the first buffer and 640 go into the second.
  plat::TestClock::Advance(30);  // one and a half buffers
  plat::ThreadMessage msg;
  ASSERT_TRUE(NextData(msg, 3000));
  ASSERT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr_[0]));
  // The second buffer holds 10 ms by now; the third nothing.
  ASSERT_TRUE(WaitFor([&] { return hdr_[1].dwBytesRecorded == kFrame / 2; }, 3000));
  ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(Flags(hdr_[i]) & WHDR_DONE) << i;
    // PeekMessage does not wait. A notice posted a moment after waveInReset returned would fail
    // here, and a caller that frees its buffers after the reset relies on this order.
    ASSERT_TRUE(plat::PeekMessage(msg)) << "returned with its message already posted";
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WIM_DATA));
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr_[i]));
  }
  EXPECT_EQ(hdr_[1].dwBytesRecorded, kFrame / 2);
  EXPECT_EQ(hdr_[2].dwBytesRecorded, 0u);
  // Capture stopped with the reset: a buffer added now stays empty.
  ASSERT_EQ(waveInAddBuffer(in_, &hdr_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Enough time for five buffers, so the silence that follows is not for want of a due one.
  plat::TestClock::Advance(100);
  EXPECT_FALSE(NextData(msg, 100));
  // The added buffer is still queued even though nothing is captured, and that alone makes the
  // close fail. The reset after it hands the buffer back empty, and then the close succeeds.
  EXPECT_EQ(waveInClose(in_), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  ASSERT_EQ(waveInReset(in_), MMSYSERR_NOERROR);
  EXPECT_EQ(hdr_[0].dwBytesRecorded, 0u);
  ASSERT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in_), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE)) << "a closed handle";
  // Keeps TearDown from resetting and closing the handle a second time.
  in_ = nullptr;
}

TEST_F(WaveTest, PlaybackWithoutCallbackShowsDoneOnTheHeader) {
  plat::ScopedTestClock clock(5000);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<BYTE> data(2 * kFrame, 1);
  WAVEHDR hdr;
  hdr.lpData = reinterpret_cast<LPSTR>(data.data());
  // Two frames, 40 ms of sound, so the clock can be stopped halfway.
  hdr.dwBufferLength = 2 * kFrame;
  EXPECT_EQ(waveOutWrite(out, &hdr, sizeof(hdr)), static_cast<MMRESULT>(WAVERR_UNPREPARED));
  ASSERT_EQ(waveOutPrepareHeader(out, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  // A header in the queue can be neither queued again nor unprepared until it is done.
  EXPECT_EQ(waveOutWrite(out, &hdr, sizeof(hdr)), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  EXPECT_EQ(waveOutUnprepareHeader(out, &hdr, sizeof(hdr)), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  EXPECT_FALSE(WaitFor([&] { return (Flags(hdr) & WHDR_DONE) != 0; }, 100));
  // 20 of the 40 ms: WHDR_DONE must not be set for a buffer that is only partly played.
  plat::TestClock::Advance(20);
  EXPECT_FALSE(WaitFor([&] { return (Flags(hdr) & WHDR_DONE) != 0; }, 100)) << "half of it played";
  plat::TestClock::Advance(20);
  ASSERT_TRUE(WaitFor([&] { return (Flags(hdr) & WHDR_DONE) != 0; }, 3000));
  EXPECT_EQ(waveOutUnprepareHeader(out, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  EXPECT_FALSE(Flags(hdr) & WHDR_PREPARED);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(WaveTest, PlaybackResetReturnsQueuedBuffersAndTheThreadHearsOfEach) {
  plat::ScopedTestClock clock(0);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  std::vector<BYTE> data(kFrame);
  WAVEHDR hdr[4];
  // The four headers share one data block; the test looks at headers and messages, not at the
  // sound.
  for (WAVEHDR& h : hdr) {
    h.lpData = reinterpret_cast<LPSTR>(data.data());
    h.dwBufferLength = kFrame;
    ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof(h)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof(h)), MMSYSERR_NOERROR);
  }
  plat::TestClock::Advance(20);
  plat::ThreadMessage msg;
  // The open notice was not taken out of the queue here, so NextData has to pass over it to reach
  // the first MM_WOM_DONE.
  ASSERT_TRUE(NextData(msg, 3000));
  EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_DONE));
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr[0]));
  ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  // The three unplayed buffers come back marked done just as played ones do, in the order they
  // were queued and with their messages already posted.
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(Flags(hdr[i]) & WHDR_DONE);
    ASSERT_TRUE(plat::PeekMessage(msg));
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_DONE));
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr[i]));
  }
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  // Read after the last MM_WOM_DONE: the close notice ends the sequence.
  ASSERT_EQ(plat::GetMessage(msg, 1000), plat::kGetMessageOk);
  EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_CLOSE));
}

// On the real clock a paced device sleeps until a whole buffer is due: each
// buffer comes back when its sound has played, never before.
TEST_F(WaveTest, PlaybackOnTheRealClockReturnsEachBufferWhenItHasPlayed) {
  using Clock = std::chrono::steady_clock;
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  plat::ThreadMessage msg;
  ASSERT_EQ(plat::GetMessage(msg, 1000), plat::kGetMessageOk);
  EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_OPEN));
  // Three buffers of 30 ms each.
  constexpr DWORD kBytes = kFrame * 3 / 2;
  std::vector<BYTE> data(kBytes);
  WAVEHDR hdr[3];
  // Taken before the first write, so the measured time can only be longer than the playing time.
  const auto start = Clock::now();
  for (WAVEHDR& h : hdr) {
    h.lpData = reinterpret_cast<LPSTR>(data.data());
    h.dwBufferLength = kBytes;
    ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof(h)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof(h)), MMSYSERR_NOERROR);
  }
  // The lower bounds are 29, 59 and 89 ms. Apart from the 3 s wait there is no upper one, so a
  // busy machine does not fail the test.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(NextData(msg, 3000));
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr[i]));
    // The device counts whole milliseconds of the tick, started within the
    // first one.
    EXPECT_GE(at, 30 * (i + 1) - 1) << "buffer " << i << " came back before it had played";
  }
  // No reset is needed, as all three buffers have come back.
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  ASSERT_EQ(plat::GetMessage(msg, 1000), plat::kGetMessageOk);
  EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_CLOSE));
}

TEST_F(WaveTest, OpenRefusesWhatItCannotServe) {
  // A refused row differs from a playable request in one argument, so its result names the check
  // that caught it. The last row is the good one: a query succeeds without opening anything.
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    UINT device;
    DWORD flags;
    MMRESULT result;
  };
  WAVEFORMATEX float32 = Pcm(2, 16000, 16);
  // Despite its name it stays a 16-bit format; the tag is all that is wrong with it.
  float32.wFormatTag = 3;
  const Case cases[] = {
      {"format tag 3", float32, 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"no channels", Pcm(0, 16000, 16), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"three channels", Pcm(3, 16000, 16), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"24 bits", Pcm(2, 16000, 24), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"rate 0", Pcm(2, 0, 16), 0, CALLBACK_NULL, WAVERR_BADFORMAT},
      {"no such device", Pcm(2, 16000, 16), 1, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
      {"window callback", Pcm(2, 16000, 16), 0, CALLBACK_WINDOW, MMSYSERR_NOTSUPPORTED},
      {"function callback", Pcm(2, 16000, 16), 0, CALLBACK_FUNCTION, MMSYSERR_NOTSUPPORTED},
      {"unknown flag", Pcm(2, 16000, 16), 0, 0x100, MMSYSERR_INVALFLAG},
      {"8-bit mono 8 kHz query", Pcm(1, 8000, 8), WAVE_MAPPER, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
  };
  for (const Case& c : cases) {
    // Not null at the start, so the null found afterwards was stored by the call, on refusal and
    // on a query alike.
    HWAVEIN in = reinterpret_cast<HWAVEIN>(1);
    EXPECT_EQ(waveInOpen(&in, c.device, &c.format, 0, 0, c.flags), c.result) << c.what;
    EXPECT_EQ(in, nullptr) << c.what;
    HWAVEOUT out = reinterpret_cast<HWAVEOUT>(1);
    EXPECT_EQ(waveOutOpen(&out, c.device, &c.format, 0, 0, c.flags), c.result) << c.what;
    EXPECT_EQ(out, nullptr) << c.what;
  }
  // A query gives no handle and so needs no place for one; a real open does. The format is needed
  // in both.
  EXPECT_EQ(waveInOpen(nullptr, 0, &fmt_, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInOpen(nullptr, 0, &fmt_, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveInOpen(nullptr, 0, nullptr, 0, 0, WAVE_FORMAT_QUERY), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

TEST_F(WaveTest, MadeUpAndMismatchedHandlesAreRefused) {
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEHDR hdr;
  // A live handle, but of an output device: the waveIn calls must check the direction as well as
  // whether the handle is known.
  const HWAVEIN asInput = reinterpret_cast<HWAVEIN>(out);
  EXPECT_EQ(waveInPrepareHeader(asInput, &hdr, sizeof(hdr)), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(waveInStart(asInput), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(waveInClose(asInput), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(waveOutReset(reinterpret_cast<HWAVEOUT>(0x7777)), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  // One byte short of a WAVEHDR.
  EXPECT_EQ(waveOutPrepareHeader(out, &hdr, sizeof(hdr) - 1), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  // The header was never prepared either. The answer shows that the handle is checked before the
  // header.
  EXPECT_EQ(waveOutWrite(out, &hdr, sizeof(hdr)), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST_F(WaveTest, CountsNamesAndTheTestOverride) {
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  WAVEINCAPS inCaps;
  ASSERT_EQ(waveInGetDevCaps(0, &inCaps, sizeof(inCaps)), MMSYSERR_NOERROR);
  EXPECT_STREQ(inCaps.szPname, "Null input");
  WAVEOUTCAPS outCaps;
  ASSERT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &outCaps, sizeof(outCaps)), MMSYSERR_NOERROR);
  EXPECT_STREQ(outCaps.szPname, "Null output");
  // With one output device the only valid number is 0, beside WAVE_MAPPER.
  EXPECT_EQ(waveOutGetDevCaps(1, &outCaps, sizeof(outCaps)), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));

  // The set counts take the place of the backend's own until they are cleared. Left in place, they
  // would reach into later tests.
  plat::SetSoundDeviceCounts(3, 0);
  EXPECT_EQ(waveInGetNumDevs(), 3u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  plat::ClearSoundDeviceCounts();
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

TEST(SoundSelection, TheEnvironmentIsReadOnceAndAWrongNameGivesNoDevices) {
  // Drops the present choice, so that the next waveOut or waveIn call reads the environment.
  plat::media::ForgetSoundBackend();
  setenv("TALVO_SOUND", "null", 1);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  setenv("TALVO_SOUND", "nonsense", 1);
  EXPECT_EQ(waveOutGetNumDevs(), 1u) << "read once";

  // Only now is the changed variable looked at. The wrong name is not replaced by a default: both
  // directions report zero devices and an open gives MMSYSERR_NODRIVER.
  plat::media::ForgetSoundBackend();
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  const WAVEFORMATEX f = Pcm(2, 16000, 16);
  HWAVEOUT out = nullptr;
  EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
  const std::vector<std::string> log = plat::media::RecentSoundLog();
  bool told = false;
  // The rejected name itself must be in the log, as the device calls say only that there is no
  // device.
  for (const std::string& line : log) told = told || line.find("nonsense") != std::string::npos;
  EXPECT_TRUE(told);

  EXPECT_FALSE(plat::media::SetSoundBackend("nonsense"));
  // The WAV backend needs a directory after the colon.
  EXPECT_FALSE(plat::media::SetSoundBackend("wav:"));
  // A named backend takes effect at once, whatever the environment says, and leaves a working one
  // behind.
  EXPECT_TRUE(plat::media::SetSoundBackend("null"));
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  unsetenv("TALVO_SOUND");
}

// The WAV backend ---------------------------------------------------------

class WavDeviceTest : public WaveTest {
 protected:
  void SetUp() override {
    WaveTest::SetUp();
    // Replaces the null backend chosen by the base fixture. Played sound is written to files in
    // this directory and captured sound is read from its in.wav.
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + dir_.path()));
  }
  ScratchDir dir_;
  plat::ScopedTestClock clock_{0};
};

TEST_F(WavDeviceTest, PlaybackLandsInOutOneWithAnHonestHeader) {
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<BYTE> written(50 * kFrame);
  // A buffer is five times 256 bytes, so i * 31 alone would repeat in each one. The i / 256 term
  // shifts every buffer by 5 against the one before it, so a lost or swapped buffer shows.
  for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<BYTE>(i * 31 + i / 256);
  std::vector<WAVEHDR> hdr(50);
  for (int i = 0; i < 50; ++i) {
    hdr[i].lpData = reinterpret_cast<LPSTR>(written.data() + i * kFrame);
    hdr[i].dwBufferLength = kFrame;
    ASSERT_EQ(waveOutPrepareHeader(out, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // Plays the first of 50 buffers; the rest, 49 × 20 ms, follow after the look at the open file.
  plat::TestClock::Advance(20);
  ASSERT_TRUE(WaitFor([&] { return (Flags(hdr[0]) & WHDR_DONE) != 0; }, 3000));
  // While the device is still open the file already counts what it holds.
  std::vector<BYTE> partial = ReadAll(dir_ / "out-1.wav");
  ASSERT_GE(partial.size(), 44u);
  // Both sizes are compared with the length just read rather than with a fixed number: 44 bytes of
  // header for the data size, 8 for the RIFF size.
  EXPECT_EQ(ReadLe32(partial, 40), partial.size() - 44);
  EXPECT_EQ(ReadLe32(partial, 4), partial.size() - 8);
  EXPECT_FALSE(Flags(hdr[1]) & WHDR_DONE);

  plat::TestClock::Advance(49 * 20);
  ASSERT_TRUE(WaitFor([&] { return (Flags(hdr[49]) & WHDR_DONE) != 0; }, 5000));
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

  const std::vector<BYTE> file = ReadAll(dir_ / "out-1.wav");
  ASSERT_EQ(file.size(), 44u + 64000u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(ReadLe32(file, 4), 36u + 64000u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(ReadLe32(file, 16), 16u);
  EXPECT_EQ(ReadLe16(file, 20), 1u);  // PCM
  EXPECT_EQ(ReadLe16(file, 22), 2u);
  EXPECT_EQ(ReadLe32(file, 24), 16000u);
  // 16,000 frames of 4 bytes a second.
  EXPECT_EQ(ReadLe32(file, 28), 64000u);
  EXPECT_EQ(ReadLe16(file, 32), 4u);
  EXPECT_EQ(ReadLe16(file, 34), 16u);
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(ReadLe32(file, 40), 64000u);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), file.begin() + 44));

  // The next stream gets the next number.
  ASSERT_EQ(waveOutOpen(&out, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  // The second stream was closed without a single write, and its file exists all the same.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out-2.wav"));
}

// Zero crossings from below to above of one channel of 16-bit frames.
double MeanPeriod(const std::vector<BYTE>& pcm, int channels, int channel) {
  std::vector<int> ups;
  // A frame is one 16-bit sample for each channel.
  const size_t frames = pcm.size() / (2 * channels);
  int last = 0;
  for (size_t f = 0; f < frames; ++f) {
    const size_t at = (f * channels + channel) * 2;
    // Low byte first; the cast to int16_t brings back the sign, without which no sample would be
    // below zero.
    const int v = static_cast<int16_t>(pcm[at] | pcm[at + 1] << 8);
    if (f > 0 && last < 0 && v >= 0) ups.push_back(static_cast<int>(f));
    last = v;
  }
  // One crossing gives no distance. The 0 returned then fails a caller's comparison with a real
  // period.
  if (ups.size() < 2) return 0;
  // The span from first to last crossing over the gaps between them: crossings at 5, 21 and 37
  // give 32 / 2 = 16.
  return static_cast<double>(ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
}

TEST_F(WavDeviceTest, CaptureLoopsInWavConvertedToTheOpenedFormat) {
  // 0.1 s of a 1 kHz tone, mono, 8 kHz, 16-bit: eight samples per period.
  std::vector<BYTE> tone;
  for (int i = 0; i < 800; ++i) {
    // The phase of 0.3 keeps the samples away from the zero crossings, where rounding could shift
    // a count. 800 samples are 100 whole periods, so the loop joins without a jump.
    const int v = static_cast<int>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / 8000.0 + 0.3)));
    Le16(tone, static_cast<unsigned>(v) & 0xFFFF);
  }
  WriteAll(dir_ / "in.wav", WaveFile(1, 1, 8000, 16, tone));

  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  std::vector<BYTE> data(25 * kFrame);  // half a second: the 0.1 s sound five times over
  std::vector<WAVEHDR> hdr(25);
  for (int i = 0; i < 25; ++i) {
    hdr[i].lpData = reinterpret_cast<LPSTR>(data.data() + i * kFrame);
    hdr[i].dwBufferLength = kFrame;
    ASSERT_EQ(waveInPrepareHeader(in, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // One step of half a second: the device has to catch up by filling all 25 buffers, in order and
  // to the full.
  plat::TestClock::Advance(500);
  plat::ThreadMessage msg;
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(NextData(msg, 3000)) << i;
    ASSERT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr[i]));
    ASSERT_EQ(hdr[i].dwBytesRecorded, kFrame);
  }
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);

  for (int channel = 0; channel < 2; ++channel) {
    const double period = MeanPeriod(data, 2, channel);
    // 1 kHz at 16 kHz is 16 samples a period. A file played without rate conversion would give 8;
    // the 2 percent leave room for interpolation.
    EXPECT_NEAR(period, 16.0, 16.0 * 0.02) << "channel " << channel;
  }
  for (size_t f = 0; f < data.size() / 4; ++f) {
    // Bytes 0 and 1 of a frame are the left sample, 2 and 3 the right.
    ASSERT_EQ(std::memcmp(&data[f * 4], &data[f * 4 + 2], 2), 0) << "mono spreads to both sides, frame " << f;
  }
}

TEST_F(WavDeviceTest, CaptureFailsWithoutAUsableInWav) {
  HWAVEIN in = nullptr;
  // There is no in.wav in the directory yet.
  EXPECT_NE(waveInOpen(&in, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // Now the file exists, but its format tag is 3, which the WAV reader refuses.
  WriteAll(dir_ / "in.wav", WaveFile(3, 1, 8000, 16, std::vector<BYTE>(100)));
  EXPECT_NE(waveInOpen(&in, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(in, nullptr);
}

TEST_F(WavDeviceTest, EightBitCaptureFromAStereoFile) {
  // Left +8192, right -8192 as 16-bit stereo; 8-bit mono capture is their mean: 128.
  std::vector<BYTE> frames;
  for (int i = 0; i < 100; ++i) {
    // The two sides cancel out: (8192 - 8192) / 2 = 0, and zero is 128 in unsigned 8-bit sound.
    // Taking one side alone would give another value.
    Le16(frames, 8192);
    Le16(frames, static_cast<unsigned>(-8192) & 0xFFFF);
  }
  WriteAll(dir_ / "in.wav", WaveFile(1, 2, 16000, 16, frames));
  const WAVEFORMATEX mono8 = Pcm(1, 8000, 8);
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &mono8, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // 160 bytes are 20 ms at 8 kHz. The file's 100 frames last 6.25 ms, so it is looped to fill
  // them.
  std::vector<BYTE> data(160, 0);
  WAVEHDR hdr;
  hdr.lpData = reinterpret_cast<LPSTR>(data.data());
  hdr.dwBufferLength = 160;
  ASSERT_EQ(waveInPrepareHeader(in, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, &hdr, sizeof(hdr)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  plat::TestClock::Advance(20);
  ASSERT_TRUE(WaitFor([&] { return (Flags(hdr) & WHDR_DONE) != 0; }, 3000));
  EXPECT_EQ(hdr.dwBytesRecorded, 160u);
  EXPECT_EQ(data, std::vector<BYTE>(160, 128));
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

}  // namespace

namespace {

// A device that takes two frames and then fails, as a card that is unplugged.
class FailingStream : public plat::media::SoundStream {
 public:
  // Moves at most one frame per call and reports how much it took, so a longer request is served
  // in parts. After 2560 bytes it returns -1, the sign of failure. The clock is not consulted.
  long Transfer(BYTE*, size_t bytes, DWORD) override {
    if (moved_ >= 2 * kFrame) return -1;
    const size_t n = bytes < kFrame ? bytes : kFrame;
    moved_ += n;
    return static_cast<long>(n);
  }
  void Restart(DWORD) override {}
  void Stop() override {}

 private:
  size_t moved_ = 0;
};

class FailingBackend : public plat::media::SoundBackend {
 public:
  UINT Count(plat::media::Direction) override { return 1; }
  bool Name(plat::media::Direction, UINT, std::string& name) override {
    name = "Failing";
    return true;
  }
  MMRESULT Open(plat::media::Direction, UINT, const plat::media::PcmFormat&, bool queryOnly,
                std::unique_ptr<plat::media::SoundStream>& stream) override {
    // A query leaves the stream untouched; a real open gets a new one, with its own count of bytes
    // moved.
    if (!queryOnly) stream = std::make_unique<FailingStream>();
    return MMSYSERR_NOERROR;
  }
};

TEST_F(WaveTest, AFailingDeviceReturnsItsBuffersAndRefusesMore) {
  // Takes the place of the null backend from SetUp.
  plat::media::InstallSoundBackend(std::make_shared<FailingBackend>());
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  std::vector<BYTE> data(kFrame);
  WAVEHDR hdr[4];
  for (WAVEHDR& h : hdr) {
    h.lpData = reinterpret_cast<LPSTR>(data.data());
    h.dwBufferLength = kFrame;
    ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof(h)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof(h)), MMSYSERR_NOERROR);
  }
  plat::ThreadMessage msg;
  // Two buffers are taken before the device fails, two are not. All four must come back done and
  // in order, or a player waiting for them would hang.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(NextData(msg, 3000)) << i;
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr[i]));
    EXPECT_TRUE(Flags(hdr[i]) & WHDR_DONE);
  }
  // The header is prepared and no longer queued, so the refusal comes from the failed device.
  // Reset and close must still work on it.
  EXPECT_EQ(waveOutWrite(out, &hdr[0], sizeof(WAVEHDR)), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  bool logged = false;
  for (const std::string& line : plat::media::RecentSoundLog()) logged = logged || line.find("failed") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace

namespace {

// One device per direction, as in its base, but with a name the test chooses.
class NamedBackend : public FailingBackend {
 public:
  explicit NamedBackend(std::string name) : name_(std::move(name)) {}
  bool Name(plat::media::Direction, UINT, std::string& name) override {
    name = name_;
    return true;
  }

 private:
  std::string name_;
};

// szPname has room for 31 bytes and the terminator. Thirty letters and a two-byte character make
// 32, so the whole character is dropped instead of keeping its first half; the three-byte name
// fits as it is.
TEST(SoundDeviceNames, LongNamesAreCutWithoutSplittingACharacter) {
  const std::string thirty(30, 'a');
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {std::string(40, 'b'), std::string(31, 'b')},
      {thirty + "\xC4\xFA", thirty},  // a double-byte character would pass byte 31
      {"x\xC4\xFA", "x\xC4\xFA"},
  };
  for (const Case& c : cases) {
    plat::media::InstallSoundBackend(std::make_shared<NamedBackend>(c.name));
    WAVEINCAPS caps;
    ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(caps.szPname), c.shown);
  }
  // A short structure gets only what fits.
  WAVEOUTCAPS small;
  // A mark: the 8 bytes asked for end before szPname, so it must still be there afterwards.
  small.szPname[0] = 0x7F;
  ASSERT_EQ(waveOutGetDevCaps(0, &small, 8), MMSYSERR_NOERROR);
  EXPECT_EQ(static_cast<BYTE>(small.szPname[0]), 0x7F);
}

TEST(WaveErrorText, IsCutToTheRoomGiven) {
  char text[101] = {};
  ASSERT_EQ(waveOutGetErrorText(MMSYSERR_NODRIVER, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_STREQ(text, "No sound device is available.");
  ASSERT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_STREQ(text, "The sound format is not supported by the device.");
  char small[6];
  ASSERT_EQ(waveOutGetErrorText(MMSYSERR_NODRIVER, small, sizeof small), MMSYSERR_NOERROR);
  // Six bytes hold five characters and the terminator; a cut text still counts as success.
  EXPECT_STREQ(small, "No so");
  EXPECT_EQ(waveOutGetErrorText(12345, text, sizeof text), static_cast<MMRESULT>(MMSYSERR_BADERRNUM));
  // The unknown number also cleared the text, which held the message of an earlier call.
  EXPECT_STREQ(text, "");
  EXPECT_EQ(waveOutGetErrorText(MMSYSERR_NODRIVER, nullptr, 10), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  // Without room for even the terminator there is nothing to write, so a size of 0 is refused like
  // a null pointer.
  EXPECT_EQ(waveOutGetErrorText(MMSYSERR_NODRIVER, text, 0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

}  // namespace
