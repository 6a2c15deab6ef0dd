// The tap in a player process and the reader in another, as they run for real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/taps/tests/ChildProcess.h"
#include "plugins/taps/tests/TapTestUtil.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace {

using taptest::Child;

struct Stream {
  const char* format;
  const char* width;
};
// Printed as what it is, so the listed test names stay the same from one run
// to the next (raw bytes would show the strings' addresses).
void PrintTo(const Stream& s, std::ostream* os) { *os << s.format << 'x' << s.width; }

class TapProcessTest : public ::testing::TestWithParam<Stream> {
 protected:
  void SetUp() override {
    // GStreamer keeps its plug-in registry in the build folder.
    ::setenv("GST_REGISTRY", (std::string(TAPS_BUILD_DIR) + "/gst-registry.bin").c_str(), 1);
    frameFile_ = reg_.Dir() + "/frame.bgr";
  }
  std::vector<BYTE> Frame() {
    std::ifstream f(frameFile_, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
  }

  taptest::VideoMemoryTurn turn_;
  taptest::RegistryFolder reg_;
  std::string frameFile_;
};

TEST_P(TapProcessTest, FramesReachTheReaderAndThePlayerIsUntouched) {
  Child reader({TAPREADER, "--width", "320", "--height", "240", "--frames", "2", "--timeout", "60000", "--out",
                frameFile_});
  ASSERT_TRUE(reader.WaitOutput("ready", 30000)) << reader.Output();
  Child player({TAPPLAYER, "--plugin", KINEMOD_PLUGIN, "--format", GetParam().format, "--width", GetParam().width, "--height", "288",
                "--frames", "30", "--fps", "60", "--check"});
  EXPECT_EQ(player.Wait(90000), 0) << player.Output();
  EXPECT_NE(player.Output().find("buffers 30 changed 0"), std::string::npos) << player.Output();
  ASSERT_EQ(reader.Wait(60000), 0) << reader.Output();

  const std::vector<BYTE> frame = Frame();
  ASSERT_EQ(frame.size(), 320u * 240 * 3);
  // W × 288 in 320 × 240: scale 240/288, w = W × scale truncated and made
  // even, centred (352 gives 292 columns from column 14).
  const int w = (std::atoi(GetParam().width) * 5 / 6) & ~1;
  const int left = (320 - w) / 2;
  auto px = [&](int x, int yFromTop) {
    const size_t o = (static_cast<size_t>(239 - yFromTop) * 320 + x) * 3;  // bottom row first
    return std::array<int, 3>{frame[o], frame[o + 1], frame[o + 2]};
  };
  // The seven bars across the upper band, blue, green, red.
  const std::array<int, 3> bars[] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                     {255, 0, 255},   {0, 0, 255},   {255, 0, 0}};
  for (int i = 0; i < 7; ++i) {
    const int x = left + static_cast<int>((i + 0.5) * w / 7);
    const auto got = px(x, 60);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], bars[i][k], 24) << GetParam().format << " bar " << i << " byte " << k;
  }
  // Black margins left and right, and the bottom of the picture is not the bars.
  EXPECT_EQ(px(5, 60), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(px(314, 60), (std::array<int, 3>{0, 0, 0}));
  EXPECT_NE(px(left + w * 3 / 14, 230), px(left + w * 3 / 14, 60));
}

INSTANTIATE_TEST_SUITE_P(Formats, TapProcessTest,
                         ::testing::Values(Stream{"YV12", "352"}, Stream{"YUY2", "352"}, Stream{"UYVY", "352"},
                                           Stream{"BGRx", "352"}, Stream{"BGR", "352"}, Stream{"RGB16", "352"},
                                           Stream{"RGB15", "352"},
                                           // GStreamer's rows are not the bitmap's here: repacked.
                                           Stream{"YV12", "350"}, Stream{"YV12", "346"}, Stream{"BGR", "349"}));

TEST_F(TapProcessTest, APlayerNotNamedInProcessIdFeedsNothing) {
  taptest::SetHostString("ProcessID", "-1");
  Child reader({TAPREADER, "--width", "320", "--height", "240", "--frames", "1", "--timeout", "3000"});
  ASSERT_TRUE(reader.WaitOutput("ready", 30000));
  Child player({TAPPLAYER, "--plugin", KINEMOD_PLUGIN, "--format", "YUY2", "--frames", "20", "--fps", "60",
                "--no-pid", "--check"});
  EXPECT_EQ(player.Wait(90000), 0) << player.Output();
  EXPECT_EQ(reader.Wait(60000), 1) << reader.Output();
  EXPECT_NE(reader.Output().find("frames 0"), std::string::npos);
}

}  // namespace
