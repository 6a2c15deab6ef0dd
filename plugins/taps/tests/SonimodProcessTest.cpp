// The audio tap in a player process and the reader in another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/taps/tests/ChildProcess.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taptest::Child;

struct Tone {
  const char* what;
  const char* format;
  const char* rate;
  const char* channels;
  const char* frames;     // player buffers of 1,024 sample frames
  const char* volume;     // Volume in the registry
  const char* scale;      // the tap's scale factor
  bool disabled;
  double peak;            // expected peak of the tapped 16-bit audio
};

class SonimodProcessTest : public ::testing::TestWithParam<Tone> {
 protected:
  void SetUp() override {
    ::setenv("GST_REGISTRY", (std::string(TAPS_BUILD_DIR) + "/gst-registry.bin").c_str(), 1);
    file_ = reg_.Dir() + "/audio.pcm";
  }
  taptest::AudioMemoryTurn turn_;
  taptest::RegistryFolder reg_;
  std::string file_;
};

TEST_P(SonimodProcessTest, ReaderGetsA440HzToneAt16kHzStereo) {
  const Tone& t = GetParam();
  taptest::SetHostString(taps::kVolumeValue, t.volume);
  const size_t seconds = 2;
  Child reader({TAPREADER, "--audio", "--bytes", std::to_string(64000 * seconds), "--timeout", "60000", "--out",
                file_});
  ASSERT_TRUE(reader.WaitOutput("ready", 30000)) << reader.Output();
  std::vector<std::string> args = {TAPPLAYER, "--plugin", SONIMOD_PLUGIN, "--audio", t.format, "--rate", t.rate,
                                   "--channels", t.channels, "--freq", "440", "--frames", t.frames,
                                   "--scale", t.scale, "--check"};
  if (t.disabled) args.push_back("--disabled");
  Child player(args);
  EXPECT_EQ(player.Wait(90000), 0) << player.Output();
  EXPECT_NE(player.Output().find(std::string("buffers ") + t.frames + " changed 0"), std::string::npos)
      << t.what << ": " << player.Output();
  ASSERT_EQ(reader.Wait(60000), 0) << reader.Output();

  std::ifstream f(file_, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GE(raw.size(), 64000 * seconds);
  ASSERT_EQ(raw.size() % 2560, 0u);
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), raw.size());
  // Stereo: the two channels of a mono or stereo tone are equal.
  for (size_t i = 0; i + 1 < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]) << i;
  // From 1.2 s on (past the 33rd buffer) for 0.8 s: the tone and its level.
  const size_t from = 16000 * 12 / 10, to = 16000 * seconds;
  int crossings = 0;
  int peak = 0;
  for (size_t i = from; i + 1 < to; ++i) {
    crossings += (s[2 * i] < 0) != (s[2 * i + 2] < 0);
    peak = std::max(peak, std::abs(static_cast<int>(s[2 * i])));
  }
  const double hz = crossings / 2.0 / ((to - from) / 16000.0);
  EXPECT_NEAR(hz, 440.0, 4.4) << t.what;
  EXPECT_NEAR(peak, t.peak, t.peak * 0.04) << t.what;
}

// audiotestsrc plays at 0.8 of full scale: 26,214 in 16 bits; 8-bit samples
// reach 128 ± 102, i.e. 26,112 once widened to 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Tones, SonimodProcessTest,
    ::testing::Values(Tone{"44.1 kHz stereo S16LE, Volume 100, scaled by 0.5", "S16LE", "44100", "2", "110", "100",
                           "0.5", false, 26214},
                      Tone{"8 kHz mono U8, Volume 50, disabled", "U8", "8000", "1", "20", "50", "0.5", true,
                           13056}),
    [](const ::testing::TestParamInfo<Tone>& info) { return std::string(info.param.format); });

}  // namespace

namespace {

// Outside the host: the player's audio is still scaled by the tap (or left
// alone while it is disabled) in every sample width and channel count.
TEST(SonimodPlayerTest, PlayedAudioIsScaledInEveryWidth) {
  ::setenv("GST_REGISTRY", (std::string(TAPS_BUILD_DIR) + "/gst-registry.bin").c_str(), 1);
  taptest::RegistryFolder reg;
  struct Case {
    const char* format;
    const char* channels;
    const char* scale;
    bool disabled;
  } cases[] = {{"S24LE", "2", "0.5", false}, {"S32LE", "1", "0.3", false}, {"S16LE", "6", "0.5", false},
               {"U8", "8", "0.7", false},    {"S32LE", "2", "0.5", true}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {TAPPLAYER, "--plugin", SONIMOD_PLUGIN, "--audio", c.format, "--rate", "48000",
                                     "--channels", c.channels, "--frames", "10", "--scale", c.scale, "--no-pid",
                                     "--check"};
    if (c.disabled) args.push_back("--disabled");
    Child player(args);
    EXPECT_EQ(player.Wait(60000), 0) << c.format << ": " << player.Output();
    EXPECT_NE(player.Output().find("buffers 10 changed 0"), std::string::npos) << c.format << ": " << player.Output();
  }
}

}  // namespace
