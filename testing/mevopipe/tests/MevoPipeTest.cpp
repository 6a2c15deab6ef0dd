// The pipeline end to end in one process, real components: a 1 kHz tone from
// the WAV-file microphone is encoded, sent over loopback, received, decoded
// and played into the WAV-file sink.
#include "testing/mevopipe/MevoPipe.h"

#include <gtest/gtest.h>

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

constexpr size_t kWavHeader = 44;

std::string RunProgram(const std::string& command, double* seconds) {
  const auto started = std::chrono::steady_clock::now();
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) {
    EXPECT_EQ(::pclose(pipe), 0);
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return out;
}

std::map<std::string, long> Values(const std::string& text) {
  std::map<std::string, long> values;
  std::istringstream in(text);
  std::string key;
  long value = 0;
  while (in >> key >> value) values[key] = value;
  return values;
}

std::vector<int16_t> Samples(const std::string& path) {
  const std::vector<BYTE> all = sound_test::ReadAll(path);
  std::vector<int16_t> samples;
  for (size_t i = kWavHeader; i + 1 < all.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(all[i] | all[i + 1] << 8));
  }
  return samples;
}

TEST(MevoPipeTest, ATonePlayedAtOneEndIsHeardAtTheOther) {
  sound_test::ScratchDir sound;
  sound_test::ScratchDir out;
  std::vector<BYTE> pcm;
  for (int i = 0; i < 8000 * 10; ++i) {
    const double v = 8000.0 * std::sin(2.0 * M_PI * 1000.0 * (i + 0.25) / 8000.0);
    sound_test::Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
  }
  sound_test::WriteAll(sound / "in.wav", sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));

  double wall = 0;
  const std::string output = RunProgram("TALVO_SOUND=wav:" + sound.path() + " " MEVOPIPE_PROGRAM
                                        " --no-video --seconds 3 --out " + out.path() + " 2>" + out.path() + "/err",
                                        &wall);
  const auto values = Values(output);
  ASSERT_TRUE(values.count("audio-packets-sent")) << output;
  EXPECT_GE(values.at("audio-packets-sent"), 95) << output;
  EXPECT_LE(values.at("audio-packets-sent"), 105) << output;
  EXPECT_GE(values.at("audio-packets-received"), 95) << output;
  EXPECT_LE(values.at("audio-packets-received"), 105) << output;
  EXPECT_EQ(values.at("threads-left"), 0) << output;
  EXPECT_TRUE(sound_test::ReadAll(out / "err").empty());

  const std::vector<int16_t> played = Samples(sound / "out-1.wav");
  EXPECT_FALSE(fs::exists(sound / "out-2.wav"));
  // The sink plays in real time: never more than the run's wall time.
  EXPECT_LE(static_cast<double>(played.size()), 8000.0 * wall);
  size_t first = 0;
  while (first < played.size() && std::abs(played[first]) < 1000) ++first;
  ASSERT_LT(first, played.size());
  EXPECT_GE(played.size() - first, 16000u) << "less than 2 s of tone";
  ASSERT_GE(played.size(), first + 12000);
  int crossings = 0;
  for (size_t i = first + 4000 + 1; i < first + 12000; ++i) {
    if ((played[i - 1] < 0) != (played[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 2000, 100);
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
  };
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
  EXPECT_TRUE(options.video);
  EXPECT_EQ(options.seconds, 3);

  sound_test::ScratchDir out;
  double wall = 0;
  const std::string output =
      RunProgram(std::string("TALVO_SOUND=null " MEVOPIPE_PROGRAM " --no-audio --seconds 1 --out ") + out.path() +
                     " 2>" + out.path() + "/err",
                 &wall);
  const auto values = Values(output);
  EXPECT_EQ(values.at("audio-packets-sent"), 0);
  const std::vector<BYTE> err = sound_test::ReadAll(out / "err");
  const std::string errText(err.begin(), err.end());
  EXPECT_NE(errText.find("video sender"), std::string::npos) << errText;
  EXPECT_NE(errText.find("video decode-play"), std::string::npos) << errText;
  EXPECT_EQ(errText.find("audio"), std::string::npos) << errText;
}

}  // namespace
