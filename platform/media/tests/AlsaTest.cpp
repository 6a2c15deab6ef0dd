/*
 * Runs the wave calls against the real ALSA library, once with its "null" PCM and otherwise with
 * no usable device. Each test first selects a backend by name, then opens devices through the
 * public calls and checks result codes. Where buffers move, the test thread is itself the callback
 * thread, so it reads the worker's messages from its own queue. The tests that expect no device
 * skip themselves on a machine with a sound card, since the answers would differ there.
 */
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include "platform/media/SoundDevices.h"
#include "platform/media/SoundLog.h"
#include "platform/media/tests/SoundTestSupport.h"

namespace {

using namespace sound_test;

// 20 ms of the format below: 16000 / 50 = 320 frames of 2 channels × 2 bytes.
constexpr DWORD kFrame = 1280;

// Starting from -1, snd_card_next moves to the first card's number, or leaves -1 when there is
// none.
bool MachineHasSoundCards() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

class AlsaTest : public ::testing::Test {
 protected:
  // The queue has to exist before a worker posts to this thread, and messages left by an earlier
  // test would be taken for this one's.
  void SetUp() override {
    plat::EnsureMessageQueue();
    plat::ThreadMessage stale;
    while (plat::PeekMessage(stale)) {
    }
  }
  const DWORD me_ = plat::GetCurrentThreadId();
  const WAVEFORMATEX fmt_ = Pcm(2, 16000, 16);
};

// ALSA's "null" PCM exists on every machine: it delivers capture buffers
// (leaving their bytes as they were) and swallows what is played.
TEST_F(AlsaTest, TheNullPcmMovesBuffersBothWays) {
  ASSERT_TRUE(plat::media::SetSoundBackend("alsa:null"));
  ASSERT_GE(waveInGetNumDevs(), 1u);
  ASSERT_GE(waveOutGetNumDevs(), 1u);
  WAVEINCAPS caps;
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "null");

  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(nullptr, 0, &fmt_, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&in, 0, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  std::vector<BYTE> data[4];
  WAVEHDR hdr[4];
  for (int i = 0; i < 4; ++i) {
    data[i].assign(kFrame, 0x55);
    hdr[i].lpData = reinterpret_cast<LPSTR>(data[i].data());
    hdr[i].dwBufferLength = kFrame;
    ASSERT_EQ(waveInPrepareHeader(in, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // Twelve buffers, each put back as the capture thread of the client does.
  plat::ThreadMessage msg;
  for (int n = 0; n < 12; ++n) {
    ASSERT_TRUE(NextData(msg, 3000)) << n;
    ASSERT_EQ(msg.message, static_cast<UINT>(MM_WIM_DATA));
    WAVEHDR* h = reinterpret_cast<WAVEHDR*>(msg.lParam);
    // Four buffers go round, so message n must bring back buffer n % 4; message 5, for example,
    // brings hdr[1].
    ASSERT_EQ(h, &hdr[n % 4]) << "in order";
    ASSERT_EQ(h->dwBytesRecorded, kFrame);
    ASSERT_EQ(waveInAddBuffer(in, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  // All four were put back, so four messages remain, whether a buffer was filled before the reset
  // or returned by it. The reset returns only after they are posted, hence the zero wait.
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(NextData(msg, 0)) << "the reset returned every buffer";
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WIM_DATA));
    EXPECT_TRUE(reinterpret_cast<WAVEHDR*>(msg.lParam)->dwFlags & WHDR_DONE);
  }
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);

  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &fmt_, me_, 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  // The capture buffers are used again; they are off the queue, so preparing them for another
  // device is allowed. Playback begins with the first write and has no start call.
  for (WAVEHDR& h : hdr) {
    ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(NextData(msg, 3000)) << n;
    EXPECT_EQ(msg.message, static_cast<UINT>(MM_WOM_DONE));
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&hdr[n]));
  }
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(AlsaTest, WithoutCardsThereAreNoDevicesAndNothingOnStderr) {
  if (MachineHasSoundCards()) GTEST_SKIP() << "this machine has a sound card";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(plat::media::SetSoundBackend("alsa"));
  const UINT ins = waveInGetNumDevs();
  const UINT outs = waveOutGetNumDevs();
  HWAVEOUT out = nullptr;
  const MMRESULT mapped = waveOutOpen(&out, WAVE_MAPPER, &fmt_, 0, 0, CALLBACK_NULL);
  HWAVEIN in = nullptr;
  const MMRESULT first = waveInOpen(&in, 0, &fmt_, 0, 0, CALLBACK_NULL);
  WAVEOUTCAPS caps;
  const MMRESULT capsResult = waveOutGetDevCaps(0, &caps, sizeof(caps));
  // Ends the capture before the skip below can leave the test, so stderr is restored either way.
  const std::string printed = testing::internal::GetCapturedStderr();
  if (ins != 0 || outs != 0) GTEST_SKIP() << "a sound server answers for \"default\" here";
  EXPECT_EQ(mapped, static_cast<MMRESULT>(MMSYSERR_NODRIVER));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(first, static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(capsResult, static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(printed, "");
  bool logged = false;
  // rfind with position 0 matches only at the start of the line, so this is a prefix test.
  for (const std::string& line : plat::media::RecentSoundLog()) logged = logged || line.rfind("ALSA", 0) == 0;
  EXPECT_TRUE(logged) << "ALSA's complaints go to the debug log";
}

TEST_F(AlsaTest, APcmThatDoesNotExistGivesNoDevice) {
  // Selecting the backend succeeds even for an unknown PCM name; the missing device shows up only
  // when devices are counted or opened.
  ASSERT_TRUE(plat::media::SetSoundBackend("alsa:no_such_pcm_here"));
  if (MachineHasSoundCards()) GTEST_SKIP() << "this machine has a sound card";
  testing::internal::CaptureStderr();
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  HWAVEOUT out = nullptr;
  EXPECT_NE(waveOutOpen(&out, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
