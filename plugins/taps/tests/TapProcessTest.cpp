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
#include <string>
#include <vector>

#include "plugins/taps/tests/TapTestUtil.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace {

using testing_support::WaitFor;

// A child program whose output is collected.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_fd = fds[0];
    ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (m_pid > 0 && !m_ended) {
      ::kill(m_pid, SIGKILL);  // our own child, stuck
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_fd >= 0) ::close(m_fd);
  }
  const std::string& Output() {
    char buf[512];
    ssize_t n;
    while (m_fd >= 0 && (n = ::read(m_fd, buf, sizeof buf)) > 0) m_out.append(buf, static_cast<size_t>(n));
    return m_out;
  }
  bool WaitOutput(const std::string& text, int ms) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; }, ms);
  }
  // The exit code, or -1 when it did not end in time.
  int Wait(int ms) {
    if (m_pid <= 0) return -1;
    if (!m_ended) {
      m_ended = WaitFor([&] {
        Output();
        return ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
      }, ms);
    }
    Output();
    return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  int m_status = 0;
  bool m_ended = false;
  std::string m_out;
};

struct Stream {
  const char* format;
  const char* width;
};

class TapProcessTest : public ::testing::TestWithParam<Stream> {
 protected:
  void SetUp() override {
    // GStreamer keeps its plug-in registry in the build folder.
    ::setenv("GST_REGISTRY", TAPS_BUILD_DIR "/gst-registry.bin", 1);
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
