// The ring-tone pipe against the WAV-file sound device under the test clock:
// what reaches the device's output files, when the device is opened and let
// go, the boxes of files that cannot be played, and the ring tones the build
// writes.
#include "plugins/call/Pipe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/sys/Thread.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

using plat::media::PcmFormat;
using plat::media::WavInfo;
using testing_support::WaitFor;
using Bytes = std::vector<BYTE>;

// Plays WAV files through CPipe and compares the bytes that arrive in the device's output files
// with the bytes of the tone. Each opening of the device starts a new numbered file, so the files
// also tell how often it was opened. Playback follows the test clock, which stands still until a
// test advances it. Most tests share the one pipe of CPipe::GetInstance, so TearDown has to stop
// it and wait for its device to close before the clock and the backend are replaced.
constexpr size_t kBuffer = 2000;  // 1000 frames of 16-bit mono

// Low byte first, as WAV files need it: 8000, or 0x1F40, becomes 0x40, 0x1F.
void Le16(Bytes& v, unsigned x) {
  v.push_back(static_cast<BYTE>(x));
  v.push_back(static_cast<BYTE>(x >> 8));
}
void Le32(Bytes& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}
// Reads exactly four characters and writes no terminator; a shorter name would be read past its
// end.
void Tag(Bytes& v, const char* t) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(t[i]));
}

// Sample bytes that never repeat within a tone, so that a match can only be
// the place it came from.
Bytes Sound(size_t bytes, unsigned seed) {
  Bytes v(bytes);
  unsigned x = seed;
  for (BYTE& b : v) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after a short cycle.
    // The same seed gives the same bytes again; seed 7 starts with 0x6C.
    b = static_cast<BYTE>(x >> 16);
  }
  return v;
}

// Builds a 16-bit mono file with the plain 44-byte header. The form type stands at byte 8, the
// format tag at 12 and the data tag at 36, offsets that the test of unplayable files overwrites.
// The RIFF size leaves out its own first eight bytes: 1324 bytes of sound give 1360. No pad byte
// is added, so the data should have an even length.
Bytes WaveImage(DWORD rate, const Bytes& data) {
  Bytes v;
  Tag(v, "RIFF");
  Le32(v, 36 + static_cast<unsigned>(data.size()));
  Tag(v, "WAVE");
  Tag(v, "fmt ");
  Le32(v, 16);
  Le16(v, 1);
  Le16(v, 1);
  Le32(v, rate);
  Le32(v, rate * 2);
  Le16(v, 2);
  Le16(v, 16);
  Tag(v, "data");
  Le32(v, static_cast<unsigned>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The built tones are looked for in a folder beside the test program, not in the working
// directory.
std::string ToneFile(const char* name) { return QCoreApplication::applicationDirPath().toStdString() + "/sound/" + name; }

class RingTonePipe : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = testing_support::ArtefactPath("duetto", std::string("pipe-") + info->name());
    ASSERT_FALSE(folder_.empty());
    // Output left by an earlier run would spoil the checks on which numbered files exist.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + folder_));
    plat::TestClock::Install(1000);
  }
  // The shared pipe outlives the test, so it must be idle before the next one. Its output is given
  // up to three seconds to close while the clock and backend it was using are still in place.
  void TearDown() override {
    CPipe::GetInstance()->StopPlay();
    CPipe::GetInstance()->Output().WaitClosed(3000);
    plat::TestClock::Uninstall();
    plat::media::SetSoundBackend("null");
  }

  // Numbered from 1 in the order in which the device was opened during the test.
  std::string Out(int n) const { return folder_ + "/out-" + std::to_string(n) + ".wav"; }

  // Lets the test clock run until the output has let its device go.
  static bool PlayToTheEnd() {
    CSoundOut& out = CPipe::GetInstance()->Output();
    // Every poll moves the clock 20 ms on, so a tone ends after enough polls and not after its
    // real length. False means that the device was still open at the time limit.
    return WaitFor([&] {
      plat::TestClock::Advance(20);
      return !out.IsOpen();
    }, 30000);
  }

  // Lets the test clock run `ms` in steps the output follows.
  static void Run(DWORD ms) {
    // Rounds up to whole steps of 20 ms. The short pump after each step gives the output real time
    // to refill its buffers before the clock moves again.
    for (DWORD t = 0; t < ms; t += 20) {
      plat::TestClock::Advance(20);
      testing_support::PumpFor(1);
    }
  }

  // Gives only the sound bytes, without the header. An unreadable file gives an empty result and
  // leaves the format as it was.
  static Bytes Data(const std::string& path, PcmFormat* format = nullptr) {
    Bytes bytes;
    WavInfo info;
    if (!plat::media::ReadWavFile(path, bytes, info)) return {};
    if (format) *format = info.format;
    return Bytes(bytes.begin() + static_cast<long>(info.dataOffset),
                 bytes.begin() + static_cast<long>(info.dataOffset + info.dataBytes));
  }

  // `played` is the start of `tone`, at most two buffers short of its end.
  static void ExpectToneFromItsStart(const Bytes& played, const Bytes& tone) {
    // Checked first because the comparison below reads as many bytes of the tone as were played.
    // With a tone of 44100 bytes, at least 40100 must have arrived.
    ASSERT_LE(played.size(), tone.size());
    EXPECT_GE(played.size() + 2 * kBuffer, tone.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), tone.begin()));
  }

  std::string folder_;
};

TEST_F(RingTonePipe, ATonePlaysOnceFromItsFirstByteAndTheDeviceIsLetGo) {
  plat::ui::RecordingAnswerer boxes;
  const std::string ringout = ToneFile("ringout.wav");
  Bytes image;
  WavInfo info;
  ASSERT_TRUE(plat::media::ReadWavFile(ringout, image, info));
  const Bytes tone(image.begin() + static_cast<long>(info.dataOffset), image.end());

  CPipe* pipe = CPipe::GetInstance();
  pipe->PlayFile(ringout.c_str());
  EXPECT_TRUE(pipe->Output().IsPlaying());
  // The clock has not moved since the call, so all three buffers are still waiting.
  EXPECT_EQ(pipe->Output().QueuedBuffers(), 3);
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_FALSE(pipe->HasFile());
  EXPECT_EQ(pipe->Output().QueuedBuffers(), 0);
  PcmFormat format;
  ExpectToneFromItsStart(Data(Out(1), &format), tone);
  EXPECT_EQ(format, (PcmFormat{1, 22050, 16}));

  // The next tone opens the device anew.
  EXPECT_FALSE(std::filesystem::exists(Out(2)));
  // The first opening ended with the tone, so this one shows up as a second file. It exists as
  // soon as the call returns; no waiting is needed.
  pipe->PlayFile(ringout.c_str());
  EXPECT_TRUE(std::filesystem::exists(Out(2)));
  ASSERT_TRUE(PlayToTheEnd());
  // A box that comes late gets the chance to appear before their absence is checked.
  testing_support::PumpFor(10);
  EXPECT_TRUE(boxes.MessageBoxes().empty());
}

TEST_F(RingTonePipe, AToneShorterThanOneBufferPlaysWholeAndReleasesTheDevice) {
  // 662 frames, which is less than the 1000 of one buffer.
  const Bytes tone = Sound(1324, 7);  // 30 ms
  const std::string path = folder_ + "/short.wav";
  WriteFile(path, WaveImage(22050, tone));
  CPipe* pipe = CPipe::GetInstance();
  pipe->PlayFile(path.c_str());
  ASSERT_TRUE(PlayToTheEnd());
  // Compared for full equality: the helper's allowance of two buffers would let a lost short tone
  // pass, and equality also rules out silence added to fill the buffer.
  EXPECT_EQ(Data(Out(1)), tone);
}

TEST_F(RingTonePipe, PlayingAgainWhileItPlaysRestartsTheToneOnTheSameDevice) {
  const Bytes tone = Sound(220500, 11);  // 5 s
  const std::string path = folder_ + "/long.wav";
  WriteFile(path, WaveImage(22050, tone));
  CPipe* pipe = CPipe::GetInstance();
  pipe->PlayFile(path.c_str());
  // Three of the five seconds, so the second call comes well inside the tone.
  Run(3000);
  ASSERT_TRUE(pipe->Output().IsPlaying());
  pipe->PlayFile(path.c_str());
  ASSERT_TRUE(PlayToTheEnd());
  // A second file would mean that the device had been closed and opened again.
  EXPECT_FALSE(std::filesystem::exists(Out(2)));

  const Bytes played = Data(Out(1));
  // The first tone's whole buffers, then the tone again from its start.
  size_t first = 0;
  while (first < played.size() && first < tone.size() && played[first] == tone[first]) ++first;
  // The bytes after the restart may agree with the first tone by chance for a little longer, so
  // the match is rounded down to a whole buffer: 132003 becomes 132000.
  const size_t restart = first / kBuffer * kBuffer;
  ASSERT_GE(restart, kBuffer) << "the first tone played";
  EXPECT_LT(restart, tone.size());
  ExpectToneFromItsStart(Bytes(played.begin() + static_cast<long>(restart), played.end()), tone);
}

TEST_F(RingTonePipe, AToneOfAnotherFormatGetsTheDeviceOpenedWithItsOwn) {
  const Bytes first = Sound(44100, 3);
  const Bytes second = Sound(8000, 5);  // 0.5 s at 8,000 Hz
  const std::string a = folder_ + "/a.wav", b = folder_ + "/b.wav";
  WriteFile(a, WaveImage(22050, first));
  WriteFile(b, WaveImage(8000, second));
  CPipe* pipe = CPipe::GetInstance();
  pipe->PlayFile(a.c_str());
  // A fifth of a second into a tone of one second, so the change of format meets a device in use.
  Run(200);
  ASSERT_TRUE(pipe->Output().IsPlaying());
  pipe->PlayFile(b.c_str());
  ASSERT_TRUE(PlayToTheEnd());

  PcmFormat format;
  const Bytes played = Data(Out(1), &format);
  EXPECT_EQ(format.rate, 22050u);
  // Only the beginning is compared, as the second tone cuts this one short.
  EXPECT_TRUE(std::equal(played.begin(), played.end(), first.begin()));
  const Bytes again = Data(Out(2), &format);
  // The changed rate cannot go into the first file; the second one must carry the new tone's own
  // format.
  EXPECT_EQ(format, (PcmFormat{1, 8000, 16}));
  ExpectToneFromItsStart(again, second);
}

TEST_F(RingTonePipe, FilesThatCannotBePlayedSayWhyAndTheNextOnePlays) {
  plat::ui::RecordingAnswerer boxes;
  const Bytes sound = Sound(100, 1);
  Bytes noWave = WaveImage(22050, sound);
  // The damage is done to one tag at a time, so that each file gets exactly as far as the step
  // whose message is expected.
  std::copy_n("AVI ", 4, noWave.begin() + 8);
  Bytes noFormat = WaveImage(22050, sound);
  std::copy_n("fmx ", 4, noFormat.begin() + 12);
  Bytes noData = WaveImage(22050, sound);
  std::copy_n("dat?", 4, noData.begin() + 36);
  // The format data starts at byte 20 and is 16 bytes long; a cut at 30 leaves ten of them. The
  // altered data tag at 36 is cut away as well and plays no part here.
  const Bytes cutFormat(noData.begin(), noData.begin() + 30);
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> texts;
    std::vector<UINT> types;
  } cases[] = {
      {"missing.wav", {}, {"Unable to open file"}, {MB_OK | MB_ICONWARNING}},
      {"nowave.wav", noWave, {"Error descending into file", "Unable to open file"}, {MB_OK, MB_OK | MB_ICONWARNING}},
      {"nofmt.wav", noFormat, {"Error descending in wave file", "Unable to open file"}, {MB_OK, MB_OK | MB_ICONWARNING}},
      {"nodata.wav", noData, {"error reading data chunk", "Unable to open file"}, {MB_OK, MB_OK | MB_ICONWARNING}},
      {"cutfmt.wav", cutFormat, {"Error ascending in File", "Unable to open file"}, {MB_OK, MB_OK | MB_ICONWARNING}},
  };
  CPipe* pipe = CPipe::GetInstance();
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ + "/" + c.name;
    // The case without bytes stands for the missing file, so nothing is written for it.
    if (!c.bytes.empty()) WriteFile(path, c.bytes);
    pipe->PlayFile(path.c_str());
    const auto shown = boxes.MessageBoxes();
    // The recorder keeps all boxes, so each case looks only at those added after the earlier ones.
    // They must be there when PlayFile returns.
    ASSERT_EQ(shown.size(), seen + c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(shown[seen + i].text.str(), c.texts[i]);
      EXPECT_EQ(shown[seen + i].type, c.types[i]);
    }
    seen = shown.size();
    EXPECT_FALSE(pipe->Output().IsOpen());
    EXPECT_FALSE(pipe->HasFile());
  }
  pipe->StopPlay();  // idle: nothing to say
  const std::string good = folder_ + "/good.wav";
  WriteFile(good, WaveImage(22050, sound));
  pipe->PlayFile(good.c_str());
  ASSERT_TRUE(PlayToTheEnd());
  // The good tone is in the first file, which shows that none of the failed ones opened the
  // device.
  EXPECT_EQ(Data(Out(1)), sound);
  testing_support::PumpFor(10);
  EXPECT_EQ(boxes.MessageBoxes().size(), seen);
}

TEST_F(RingTonePipe, ADeviceThatCannotOpenIsReportedAndTheFileStaysCurrent) {
  plat::ui::RecordingAnswerer boxes;
  // Choosing the backend succeeds even though the folder is not there; the failure shows only when
  // the device is opened.
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + folder_ + "/missing-folder"));
  CPipe* pipe = CPipe::GetInstance();
  pipe->PlayFile(ToneFile("busy.wav").c_str());
  // Waited for, because this box need not be there when PlayFile returns.
  ASSERT_TRUE(WaitFor([&] { return !boxes.MessageBoxes().empty(); }, 5000));
  const std::string text = boxes.MessageBoxes()[0].text.str();
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(text.rfind("WAVEOUT:6:", 0), 0u) << text;
  EXPECT_NE(text.find(" in start()"), std::string::npos) << text;
  EXPECT_EQ(boxes.MessageBoxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  // Unlike a file that cannot be read, this one stays with the pipe until StopPlay lets it go.
  EXPECT_TRUE(pipe->HasFile());
  pipe->StopPlay();
  EXPECT_FALSE(pipe->HasFile());
}

// A pipe of its own, as the module's one is at unloading.
class OwnPipe : public CPipe {
 public:
  OwnPipe() = default;
  // Counts the ends of playback; the counter is atomic, so the call may come from another thread
  // than the one reading it.
  void OnPlayFileEnd() override { ++ends; }
  std::atomic<int> ends{0};
};

TEST_F(RingTonePipe, APipeGoingAwayWhilePlayingLetsTheDeviceGoAndJoinsItsThread) {
  const Bytes tone = Sound(44100, 9);
  const std::string path = folder_ + "/tone.wav";
  WriteFile(path, WaveImage(22050, tone));
  DWORD thread = 0;
  {
    OwnPipe pipe;
    pipe.PlayFile(path.c_str());
    ASSERT_TRUE(pipe.Output().IsPlaying());
    thread = pipe.Output().GetThreadId();
    ASSERT_NE(thread, 0u);
    // Shows that the thread accepts messages while it lives; without this the refusal after the
    // block would prove nothing.
    ASSERT_TRUE(plat::PostThreadMessage(thread, WM_NULL));
    Run(100);
    // Only 100 ms of a one-second tone have passed, so no end may have been reported.
    EXPECT_EQ(pipe.ends.load(), 0);
  }
  // The thread has ended: its queue is gone.
  EXPECT_FALSE(plat::PostThreadMessage(thread, WM_NULL));
  const Bytes played = Data(Out(1));
  EXPECT_TRUE(std::equal(played.begin(), played.end(), tone.begin()));

  OwnPipe pipe;
  pipe.PlayFile(path.c_str());
  CSoundOut& out = pipe.Output();
  // PlayToTheEnd watches the shared pipe, so this pipe needs a loop of its own.
  ASSERT_TRUE(WaitFor([&] {
    plat::TestClock::Advance(20);
    return !out.IsOpen();
  }, 30000));
  EXPECT_EQ(pipe.ends.load(), 1);
}

TEST(RingTones, TheBuildWritesTheFourTonesInTheirFormats) {
  struct Tone {
    const char* name;
    size_t milliseconds;
  } tones[] = {{"dial.wav", 1000}, {"ringin.wav", 2000}, {"ringout.wav", 1000}, {"busy.wav", 500}};
  for (const Tone& t : tones) {
    SCOPED_TRACE(t.name);
    Bytes bytes;
    WavInfo info;
    ASSERT_TRUE(plat::media::ReadWavFile(ToneFile(t.name), bytes, info));
    EXPECT_EQ(info.format, (PcmFormat{1, 22050, 16}));
    // Multiplied before dividing, so no frames are lost to rounding: 500 ms give 11025 frames, or
    // 22050 bytes.
    EXPECT_EQ(info.dataBytes, 22050 * t.milliseconds / 1000 * 2);
    // A sound, not silence.
    int peak = 0;
    for (size_t i = info.dataOffset; i + 1 < info.dataOffset + info.dataBytes; i += 2) {
      // The cast brings back the sign: the bytes 0xF0, 0xD8 join to 0xD8F0, which is -10000.
      // Without it, quiet negative samples would count as loud ones.
      const int s = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
      peak = std::max(peak, std::abs(s));
    }
    EXPECT_GT(peak, 8000);
  }
}

}  // namespace
