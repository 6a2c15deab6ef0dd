/*
 * Checks how a WAVE file or sound resource becomes the stream of audio frames that a device
 * manager takes. Test bytes are built in memory, written to a temporary folder and loaded by
 * InitAudioInput, then compared with the frame the manager holds after ticks. The timer mode is a
 * static setting shared by all inputs, so the fixture makes it manual before a test and real again
 * after it. In manual mode a test drives delivery by calling OnTick; one test uses the real timer
 * instead.
 */
#include "plugins/mediaplayer/WaveFileAuidoInput.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/avdevices/tests/VideoFixture.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "testing/common/WaitFor.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Mode = CWaveFileAuidoInput::TimerForTest;

// Bytes in one frame of 16 kHz stereo 16-bit sound: 64,000 bytes a second, so 1280 bytes last 20
// ms.
constexpr int kFrame = 1280;

// RIFF numbers are little-endian, so the low byte goes first: 0x1234 is stored as 34 12.
void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// A RIFF WAVE file of the format and data given, written by hand.
Bytes Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
  Bytes body;
  Tag(body, "WAVE");
  Tag(body, "fmt ");
  // Plain PCM has a 16-byte format chunk. Other tags get 18, and the two extra bytes are the zero
  // extension size written after the bit depth; the two places must agree or the data chunk is not
  // found where expected.
  U32(body, tag == 1 ? 16 : 18);
  U16(body, tag);
  U16(body, channels);
  U32(body, rate);
  // Bytes per second, then bytes per sample group: 16 kHz stereo 16-bit gives 64,000 and 4.
  U32(body, rate * channels * bits / 8);
  U16(body, static_cast<uint16_t>(channels * bits / 8));
  U16(body, bits);
  if (tag != 1) U16(body, 0);
  Tag(body, "data");
  U32(body, static_cast<uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());
  Bytes file;
  Tag(file, "RIFF");
  // The RIFF size leaves out its own 8-byte header but counts the WAVE tag, so a PCM file has 36
  // plus the data length here.
  U32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The i / 251 term keeps frames distinct. With i * 7 alone the pattern repeats every 256 bytes,
// and 1280 is a multiple of that, so all frames would look the same; with it the first three
// frames start with 0, 5 and 10.
Bytes Counting(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return data;
}

class WaveInputTest : public video_test::VideoFixture {
 protected:
  void SetUp() override {
    VideoFixture::SetUp();
    M().SetAudioCodec("SPEEXSTEREO", nullptr);
    P().StartSession(0);
    // The expected slices are cut in steps of kFrame, so a codec with another frame size would
    // make every later comparison meaningless.
    ASSERT_EQ(kFrame, M().GetAudioFrameSize());
    CWaveFileAuidoInput::SetTimerForTest(Mode::kManual);
  }
  void TearDown() override {
    // Put back by hand because the mode outlives the fixture and would otherwise carry over into
    // later tests.
    CWaveFileAuidoInput::SetTimerForTest(Mode::kReal);
    VideoFixture::TearDown();
  }
  std::string Write(const char* name, const Bytes& bytes) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, f);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  // The frame the device manager took last.
  Bytes Local() {
    unsigned len = 0;
    const char* audio = M().GetLocalAudio(len);
    return Bytes(audio, audio + len);
  }
  // Puts a marker frame where the manager keeps the last frame taken.
  void Mark() {
    std::vector<char> marker(kFrame, 0x5A);
    M().InputAudioData(0, marker.data(), kFrame);
  }
  // Needs from + kFrame to lie within the data; there is no check.
  static Bytes Slice(const Bytes& data, size_t from) {
    return Bytes(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + kFrame));
  }

  QTemporaryDir dir;
};

TEST_F(WaveInputTest, TheDeviceFormatPlaysByteForByteInALoop) {
  EXPECT_EQ(20u, CWaveFileAuidoInput::PeriodMs(kFrame));
  const Bytes data = Counting(3 * kFrame + 100);
  const std::string path = Write("native.wav", Wave(1, 2, 16000, 16, data));
  CWaveFileAuidoInput input(&M(), path.c_str(), nullptr);
  ASSERT_EQ(1, input.InitAudioInput());
  EXPECT_EQ(data, input.Converted());
  // Three whole frames; the last part shorter than a frame is left out.
  const size_t order[] = {0, kFrame, 2 * kFrame, 0, kFrame};
  // The fourth tick wraps to offset 0 and skips the 100 bytes left at 3840. After the fifth the
  // next frame would be the one at 2560, so the restart below can tell a rewind from a resume.
  for (size_t from : order) {
    input.OnTick();
    ASSERT_EQ(Slice(data, from), Local()) << from;
  }
  // Stopped and started again: from the first byte.
  EXPECT_EQ(1, input.DestroyAudioInput());
  // The second stop returns 0 because nothing is running any more.
  EXPECT_EQ(0, input.DestroyAudioInput());
  ASSERT_EQ(1, input.InitAudioInput());
  input.OnTick();
  EXPECT_EQ(Slice(data, 0), Local());
}

TEST_F(WaveInputTest, OtherRatesAreConvertedToWhatTheConverterMade) {
  // 8 kHz mono 16-bit, N samples of one level: 16 kHz stereo, 8 N bytes.
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    // Counted per channel: the stereo case writes 500 * 2 one-byte values and yields 500 groups of
    // 4 bytes, 2000 in all. Going from 32 kHz to 16 kHz halves 400 samples to 200, hence 800
    // bytes.
    size_t samples;
    size_t bytes;
  } cases[] = {
      {1, 8000, 16, 100, 800}, {1, 8000, 16, 1000, 8000}, {2, 16000, 8, 500, 2000}, {1, 32000, 16, 400, 800},
  };
  for (const Case& c : cases) {
    Bytes data;
    for (size_t i = 0; i < c.samples * c.channels; ++i) {
      if (c.bits == 16) {
        U16(data, 1000);
      } else {
        // 8-bit WAVE samples are unsigned with silence at 128, so this is 64 above silence, or 64
        // * 256 = 16384 in 16 bits.
        data.push_back(128 + 64);  // half way up
      }
    }
    const std::string path = Write("other.wav", Wave(1, c.channels, c.rate, c.bits, data));
    CWaveFileAuidoInput input(&M(), path.c_str(), nullptr);
    ASSERT_EQ(1, input.InitAudioInput()) << c.samples;
    const Bytes& out = input.Converted();
    EXPECT_EQ(c.bytes, out.size()) << c.channels << " " << c.rate << " " << c.bits << " " << c.samples;
    // In the middle the level is kept, on both sides.
    if (out.size() >= 8) {
      // Rounded to a multiple of 4 so that it lands on a left sample: 800 bytes give 400. The
      // middle avoids the edges, where a rate converter may not hold the level.
      const size_t mid = (out.size() / 8) * 4;
      const int16_t left = static_cast<int16_t>(out[mid] | (out[mid + 1] << 8));
      const int16_t right = static_cast<int16_t>(out[mid + 2] | (out[mid + 3] << 8));
      const int want = c.bits == 16 ? 1000 : 64 * 256;
      // Five per cent of tolerance: 50 around 1000, 819 around 16384.
      EXPECT_NEAR(want, left, want / 20) << c.samples;
      EXPECT_NEAR(want, right, want / 20) << c.samples;
    }
  }
}

// Loading succeeds with 1276 bytes, yet ticks neither replace the marker nor move the position.
TEST_F(WaveInputTest, AFileShorterThanAFrameNeverDelivers) {
  const std::string path = Write("short.wav", Wave(1, 2, 16000, 16, Counting(kFrame - 4)));
  CWaveFileAuidoInput input(&M(), path.c_str(), nullptr);
  ASSERT_EQ(1, input.InitAudioInput());
  Mark();
  for (int i = 0; i < 3; ++i) input.OnTick();
  EXPECT_EQ(Bytes(kFrame, 0x5A), Local());
  EXPECT_EQ(0u, input.Position());
}

TEST_F(WaveInputTest, TheLargestFileAndOneByteMore) {
  plat::ui::RecordingAnswerer answers;
  const std::string largest =
      Write("largest.wav", Wave(1, 2, 16000, 16, Bytes(CWaveFileAuidoInput::kMaxDataBytes, 1)));
  {
    // The inner scope destroys this input before the larger file is tried.
    CWaveFileAuidoInput input(&M(), largest.c_str(), nullptr);
    EXPECT_EQ(1, input.InitAudioInput());
    EXPECT_EQ(static_cast<size_t>(CWaveFileAuidoInput::kMaxDataBytes), input.Converted().size());
  }
  EXPECT_TRUE(answers.MessageBoxes().empty());
  const std::string larger =
      Write("larger.wav", Wave(1, 2, 16000, 16, Bytes(CWaveFileAuidoInput::kMaxDataBytes + 1, 1)));
  CWaveFileAuidoInput input(&M(), larger.c_str(), nullptr);
  EXPECT_EQ(0, input.InitAudioInput());
  EXPECT_FALSE(input.IsRunning());
  EXPECT_TRUE(input.Converted().empty());
  const auto boxes = answers.MessageBoxes();
  // An oversized file raises two boxes, the specific reason first and then the general failure,
  // while the other failures tested here raise just the general one.
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(std::string("打开文件过大"), std::string(boxes[0].text));
  EXPECT_EQ(std::string("初始化音频文件输入失败"), std::string(boxes[1].text));
}

TEST_F(WaveInputTest, FilesThatDoNotPlayAreReported) {
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", dir.path().toStdString() + "/none.wav"},
      {"not RIFF", Write("text.wav", Bytes{'h', 'e', 'l', 'l', 'o'})},
      {"mu-law", Write("ulaw.wav", Wave(7, 1, 8000, 8, Counting(4000)))},
      {"24-bit PCM", Write("deep.wav", Wave(1, 2, 16000, 24, Counting(6 * 1000)))},
      // 100,000 samples at 1 Hz would be 1.6 billion at 16 kHz.
      {"a sample rate of 1", Write("slow.wav", Wave(1, 1, 1, 8, Bytes(100000, 128)))},
  };
  for (const Case& c : cases) {
    // A fresh answerer for each case, so the box count starts from zero.
    plat::ui::RecordingAnswerer answers;
    CWaveFileAuidoInput input(&M(), c.path.c_str(), nullptr);
    EXPECT_EQ(0, input.InitAudioInput()) << c.what;
    const auto boxes = answers.MessageBoxes();
    ASSERT_EQ(1u, boxes.size()) << c.what;
    EXPECT_EQ(std::string("初始化音频文件输入失败"), std::string(boxes[0].text)) << c.what;
    // The low four bits of a message box type select its buttons; icon flags above them are
    // ignored.
    EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].type & 0xF) << c.what;
    EXPECT_EQ(0, input.DestroyAudioInput()) << c.what;
  }
  // A timer that will not start.
  CWaveFileAuidoInput::SetTimerForTest(Mode::kFail);
  // The file itself is valid, so the failure comes from the timer alone, and the converted sound
  // must be dropped again.
  plat::ui::RecordingAnswerer answers;
  const std::string path = Write("fine.wav", Wave(1, 2, 16000, 16, Counting(kFrame)));
  CWaveFileAuidoInput input(&M(), path.c_str(), nullptr);
  EXPECT_EQ(0, input.InitAudioInput());
  EXPECT_EQ(1u, answers.MessageBoxes().size());
  EXPECT_TRUE(input.Converted().empty());
}

TEST_F(WaveInputTest, AWaveResourceOfTheNamePlays) {
  const Bytes data = Counting(2 * kFrame);
  const std::string stored = Write("chime.bin", Wave(1, 2, 16000, 16, data));
  const HINSTANCE program = plat::ui::ModuleHandle(nullptr);
  plat::ui::RegisterResourceFile(program, plat::ui::ResourceType::Sound, "CINEMONCHIME", stored);
  // The name is no path to the stored file; it is found through the registration made just above.
  CWaveFileAuidoInput input(&M(), "CINEMONCHIME", nullptr);
  ASSERT_EQ(1, input.InitAudioInput());
  input.OnTick();
  EXPECT_EQ(Slice(data, 0), Local());
  input.DestroyAudioInput();
  // The registration belongs to the program's module, not to the fixture, so it is removed here
  // once the input has stopped.
  plat::ui::ClearResources(program);
}

TEST_F(WaveInputTest, TheTimerDeliversOnItsOwnUntilStopped) {
  CWaveFileAuidoInput::SetTimerForTest(Mode::kReal);
  const Bytes data = Counting(4 * kFrame);
  const std::string path = Write("timed.wav", Wave(1, 2, 16000, 16, data));
  CWaveFileAuidoInput input(&M(), path.c_str(), nullptr);
  // Marked before the start, so any change from the marker proves a delivery. The content is not
  // compared, as the number of ticks passed by then is not fixed.
  Mark();
  ASSERT_EQ(1, input.InitAudioInput());
  ASSERT_TRUE(testing_support::WaitFor([&] { return Local() != Bytes(kFrame, 0x5A); }, 20000));
  EXPECT_EQ(1, input.DestroyAudioInput());
  // The tick thread has ended: nothing more comes.
  Mark();
  // Leaves time for a tick that is still running to overwrite the new marker.
  testing_support::PumpFor(100);
  EXPECT_EQ(Bytes(kFrame, 0x5A), Local());
}

}  // namespace
