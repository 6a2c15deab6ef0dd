// The pipeline end to end in one process, real components: a 1 kHz tone from
// the WAV-file microphone is encoded, sent over loopback, received, decoded
// and played into the WAV-file sink.
#include "testing/mevopipe/MevoPipe.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/tests/SoundTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The plain PCM layout: 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr size_t kWavHeader = 44;

// Runs the command through the shell and returns its stdout; stderr is not captured, so callers
// redirect it to a file. `seconds` gets the wall time including program start and exit, which
// makes it an upper bound for anything played in real time.
std::string RunProgram(const std::string& command, double* seconds) {
  const auto started = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) {
    // pclose gives the wait status, which is 0 only when the shell exited normally with code 0.
    EXPECT_EQ(::pclose(pipe), 0);
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return out;
}

// What the program said on stderr, without the window kit's own notes on
// the environment (a missing runtime folder).
std::string Complaints(const fs::path& file) {
  const std::vector<BYTE> bytes = sound_test::ReadAll(file);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line, kept;
  // Each kept line gets its newline back, so a file with nothing but the kit's notes yields the
  // empty string the tests compare with.
  while (std::getline(in, line)) {
    if (line.rfind("QStandardPaths:", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// Reads word and number pairs and stops at the first that does not fit, so stray text hides the
// keys after it. A repeated key keeps its last value.
std::map<std::string, long> Values(const std::string& text) {
  std::map<std::string, long> values;
  std::istringstream in(text);
  std::string key;
  long value = 0;
  while (in >> key >> value) values[key] = value;
  return values;
}

// Takes the data as 16-bit little-endian samples: bytes 0x40 0x1F become 0x1F40, which is 8000. A
// file no longer than the header gives an empty result, and an odd last byte is ignored.
std::vector<int16_t> Samples(const std::string& path) {
  const std::vector<BYTE> all = sound_test::ReadAll(path);
  std::vector<int16_t> samples;
  for (size_t i = kWavHeader; i + 1 < all.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(all[i] | all[i + 1] << 8));
  }
  return samples;
}

// Ten seconds of mono sound at 8000 samples a second, longer than the runs that listen to it.
void WriteTone(const fs::path& dir) {
  std::vector<BYTE> pcm;
  for (int i = 0; i < 8000 * 10; ++i) {
    // One cycle is 8 samples. The quarter-sample shift keeps samples off the zero line: the first
    // is about 1561 and the fifth about -1561, so each cycle has two clear sign changes.
    const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
    sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
  }
  sound_test::WriteAll(dir / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
}

// The tone went through: packets at 33 a second (within 5 %), at least 2 s of tone in the
// sink, 1 kHz in the second from 0.5 s after its first tone sample, never
// more than the wall time.
void ExpectToneHeard(const std::map<std::string, long>& values, const fs::path& sound, int seconds, double wall,
                     const std::string& output) {
  // One packet per 30 ms, rounded: 3 s give 301 / 3 = 100 and 5 s give 501 / 3 = 167.
  const long expected = (seconds * 100 + 1) / 3;
  // Five percent in whole packets: 119 / 20 = 5 for the short run and 186 / 20 = 9 for the long
  // one, so 95 to 105 and 158 to 176 are accepted.
  const long margin = (expected + 19) / 20;
  // Must stop here when the key is absent, because `at` would throw on the next line.
  ASSERT_TRUE(values.count("audio-packets-sent")) << output;
  EXPECT_GE(values.at("audio-packets-sent"), expected - margin) << output;
  EXPECT_LE(values.at("audio-packets-sent"), expected + margin) << output;
  EXPECT_GE(values.at("audio-packets-received"), expected - margin) << output;
  EXPECT_LE(values.at("audio-packets-received"), expected + margin) << output;

  const std::vector<int16_t> played = Samples(sound / "out-1.wav");
  // The measurements below use out-1.wav alone, so sound that went to a second file would be
  // missed.
  EXPECT_FALSE(fs::exists(sound / "out-2.wav"));
  // The sink plays in real time: never more than the run's wall time.
  EXPECT_LE(static_cast<double>(played.size()), 8000.0 * wall);
  // Skips the quiet start: the tone begins at the first sample with a magnitude of 1000 or more.
  // If none is found, `first` equals the size and the next check ends the helper.
  size_t first = 0;
  while (first < played.size() && std::abs(played[first]) < 1000) ++first;
  ASSERT_LT(first, played.size());
  EXPECT_GE(played.size() - first, 16000u) << "less than 2 s of tone";
  // The loop below reads up to index first + 11999, so this has to be fatal.
  ASSERT_GE(played.size(), first + 12000);
  int crossings = 0;
  // Covers 8000 samples, one second, starting half a second into the tone. A 1 kHz tone changes
  // sign 2000 times in it, and the tolerance of 100 accepts roughly 950 to 1050 Hz.
  for (size_t i = first + 4000 + 1; i < first + 12000; ++i) {
    if ((played[i - 1] < 0) != (played[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 2000, 100);
}

TEST(MevoPipeTest, ATonePlayedAtOneEndIsHeardAtTheOther) {
  sound_test::ScratchDir sound;
  sound_test::ScratchDir out;
  WriteTone(sound.path());

  double wall = 0;
  // The variable is set in front of the command, so it reaches that one process and not the test
  // itself. The same folder holds the input tone and receives the played file.
  const std::string output = RunProgram("TALVO_SOUND=wav:" + sound.path() + " " + MEVOPIPE_PROGRAM +
                                        " --no-video --seconds 3 --out " + out.path() + " 2>" + out.path() + "/err",
                                        &wall);
  const auto values = Values(output);
  ExpectToneHeard(values, sound.path(), 3, wall, output);
  EXPECT_EQ(values.at("threads-left"), 0) << output;
  EXPECT_EQ(Complaints(out / "err"), "");
}

// BGR of the pattern's bars, left to right.
constexpr int kBars[8][3] = {
    {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0},
};

TEST(MevoPipeTest, TheCamerasPicturesTravelToTheWindowBesideTheTone) {
  sound_test::ScratchDir sound;
  WriteTone(sound.path());
  // Kept under the build folder to look at.
  const fs::path out = fs::path(MEVOPIPE_OUTPUT) / "video";
  // This folder survives between runs, so it is emptied first; otherwise an old show.png could
  // satisfy the checks below.
  fs::remove_all(out);
  fs::create_directories(out);

  double wall = 0;
  const std::string output =
      RunProgram("TALVO_SOUND=wav:" + sound.path() + " TALVO_CAMERA=pattern " + MEVOPIPE_PROGRAM +
                     " --seconds 5 --out " + out.string() + " 2>" + (out / "err").string(),
                 &wall);
  const auto values = Values(output);
  ExpectToneHeard(values, sound.path(), 5, wall, output);
  EXPECT_EQ(values.at("threads-left"), 0) << output;
  EXPECT_EQ(Complaints(out / "err"), "");
  EXPECT_GT(values.at("video-packets-sent"), 20) << output;
  // Equality can be asked for because Run waits for outstanding packets before it stops its
  // receiver.
  EXPECT_EQ(values.at("video-packets-received"), values.at("video-packets-sent")) << output;
  // 20 to 26 pictures in 5 s is about 4 to 5 a second.
  EXPECT_GE(values.at("video-pictures-shown"), 20) << output;
  EXPECT_LE(values.at("video-pictures-shown"), 26) << output;

  QImage shown(QString::fromStdString((out / "show.png").string()));
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.width(), 320);
  ASSERT_EQ(shown.height(), 240);
  // Eight bars share 320 pixels, 40 each. Sampling at x = 20, 60 and so on to 300, halfway down,
  // stays clear of bar borders and of the squares at the top; 24 levels of tolerance leave room
  // for changes in coding.
  for (int bar = 0; bar < 8; ++bar) {
    const QColor c = shown.pixelColor(bar * 40 + 20, 120);
    EXPECT_NEAR(c.blue(), kBars[bar][0], 24) << "bar " << bar;
    EXPECT_NEAR(c.green(), kBars[bar][1], 24) << "bar " << bar;
    EXPECT_NEAR(c.red(), kBars[bar][2], 24) << "bar " << bar;
  }
  // The frame number in the squares along the top edge.
  int number = 0;
  // Sixteen squares of 8 pixels, read at their centres with the highest bit first and bright as 1.
  // For 100, which is 64 + 32 + 4, squares 9, 10 and 13 counted from 0 are bright.
  for (int bit = 0; bit < 16; ++bit) number = number << 1 | (qGray(shown.pixel(bit * 8 + 4, 4)) > 128 ? 1 : 0);
  EXPECT_GE(number, 100);
  // The bound allows 25 numbers a second over the wall time rounded up: a run of 5.6 s permits at
  // most 25 * 6 = 150.
  EXPECT_LE(number, 25 * (static_cast<int>(wall) + 1));
}

TEST(MevoPipeTest, ArgumentsAreCheckedAndWhatCannotBeMadeIsNamed) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"--seconds", "2", "--out", "/tmp/x"}, true},
      {{"--out", "/tmp/x", "--no-audio", "--no-video", "--size", "large"}, true},
      {{"--seconds", "0", "--out", "/tmp/x"}, false},
      {{"--seconds", "2x", "--out", "/tmp/x"}, false},
      {{"--size", "huge", "--out", "/tmp/x"}, false},
      {{"--seconds", "2"}, false},
      {{"--out"}, false},
      {{"--loud", "--out", "/tmp/x"}, false},
      {{"--mic-test", "--seconds", "2"}, true},
      {{"--camera-test", "--out", "/tmp/x"}, true},
      {{"--speaker-test", "--speaker-test"}, true},
      {{"--mic-test", "--camera-test"}, false},
  };
  // Fresh options for each case, since the parser changes what it is given and does not reset it.
  for (const Case& c : cases) {
    mevopipe::Options options;
    std::string error;
    EXPECT_EQ(mevopipe::ParseArguments(c.args, &options, &error), c.ok) << c.args[0];
    EXPECT_EQ(error.empty(), c.ok);
  }
  mevopipe::Options options;
  std::string error;
  ASSERT_TRUE(mevopipe::ParseArguments({"--out", "/tmp/x", "--size", "large", "--no-audio"}, &options, &error));
  EXPECT_TRUE(options.large);
  EXPECT_FALSE(options.audio);
  mevopipe::Options small;
  ASSERT_TRUE(mevopipe::ParseArguments({"--out", "/tmp/x", "--size", "small"}, &small, &error));
  EXPECT_FALSE(small.large);
  mevopipe::Options plain;
  ASSERT_TRUE(mevopipe::ParseArguments({"--out", "/tmp/x"}, &plain, &error));
  EXPECT_TRUE(plain.large) << "320 x 240 unless asked otherwise";
  // Turning audio off must leave the video choice and the default duration alone.
  EXPECT_TRUE(options.video);
  EXPECT_EQ(options.seconds, 3);

  sound_test::ScratchDir out;
  double wall = 0;
  const std::string output =
      RunProgram(std::string("TALVO_SOUND=null TALVO_CAMERA=none ") + MEVOPIPE_PROGRAM + " --no-audio --seconds 1 --out " +
                     out.path() +
                     " 2>" + out.path() + "/err",
                 &wall);
  const auto values = Values(output);
  EXPECT_EQ(values.at("audio-packets-sent"), 0);
  // The program exits with 0 even when something could not be made, so the names on stderr are the
  // evidence here.
  const std::string errText = Complaints(out / "err");
  // Without a camera there is no video sender; the rest is made.
  EXPECT_NE(errText.find("video sender"), std::string::npos) << errText;
  EXPECT_EQ(errText.find("video decode-play"), std::string::npos) << errText;
  // With --no-audio neither the audio player nor the audio sender is attempted, so neither can be
  // reported.
  EXPECT_EQ(errText.find("audio"), std::string::npos) << errText;
  EXPECT_EQ(values.at("video-packets-sent"), 0);
}

// Each device test alone through the program: what the level window got,
// what the test preview got, and that nothing went to the send callback.
TEST(MevoPipeTest, DeviceTestsRunAloneAndSendNothing) {
  sound_test::ScratchDir sound;
  WriteTone(sound.path());
  // `low` and `high` are inclusive bounds on the number printed under `key`. Over 3 s, 95 to 105
  // is about 33 a second and 69 to 81 is about 25 a second.
  struct Case {
    const char* flag;
    const char* key;
    long low;
    long high;
  };
  const Case cases[] = {
      {"--mic-test", "level-messages", 95, 105},
      {"--camera-test", "preview-frames", 69, 81},
  };
  for (const Case& c : cases) {
    // Adds the flag to failure messages, as one loop body serves both cases.
    SCOPED_TRACE(c.flag);
    sound_test::ScratchDir err;
    double wall = 0;
    const std::string output =
        RunProgram("TALVO_SOUND=wav:" + sound.path() + " TALVO_CAMERA=pattern " + MEVOPIPE_PROGRAM + " " + c.flag +
                       " --seconds 3 2>" + err.path() + "/err",
                   &wall);
    const auto values = Values(output);
    ASSERT_TRUE(values.count(c.key)) << output;
    EXPECT_GE(values.at(c.key), c.low) << output;
    EXPECT_LE(values.at(c.key), c.high) << output;
    EXPECT_EQ(values.at("packets-sent"), 0) << output;
    EXPECT_EQ(Complaints(err / "err"), "");
  }

  // The speaker test plays the built sound and shows no level.
  sound_test::ScratchDir speaker;
  // A separate folder from the sound, so the redirected stderr does not mix with the files checked
  // there.
  sound_test::ScratchDir err;
  double wall = 0;
  const std::string output = RunProgram("TALVO_SOUND=wav:" + speaker.path() + " " + MEVOPIPE_PROGRAM +
                                        " --speaker-test --seconds 2 2>" + err.path() + "/err",
                                        &wall);
  const auto values = Values(output);
  ASSERT_TRUE(values.count("level-messages")) << output;
  EXPECT_EQ(values.at("level-messages"), 0) << output;
  EXPECT_EQ(values.at("packets-sent"), 0) << output;
  EXPECT_EQ(Complaints(err / "err"), "");
  // 8000 samples are one second at the 8000 a second used throughout these tests.
  EXPECT_GT(Samples(speaker / "out-1.wav").size(), 8000u) << "less than a second of the test sound";
}

}  // namespace
