/*
 * Runs the session log through opening, writing, reopening and closing, and compares its output
 * byte for byte. A test clock holds the time still, so even the time prefix of an entry can be
 * predicted. The log is shared by the whole process, so teardown closes it before removing the
 * test's folder, and the next test starts with it closed. Output meant for standard error is
 * caught in a file there and read back once the capture has ended.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "avengine/session/MevoLog.h"
#include "platform/core/Tick.h"

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kNow = 1700000000;

// Formats in local time, so the expected prefix holds in whichever time zone the machine runs.
std::string TimeText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends standard error to a file for the length of a scope.
class CapturedStderr {
 public:
  explicit CapturedStderr(const fs::path& file) {
    // Flushing first sends text already buffered to the old target; otherwise it would turn up in
    // the captured file.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    // The flush has to come while the descriptor still points at the file, or buffered text would
    // miss the capture.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

class MevoLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs running at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("mevo_log_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    mevo::MevoLogClose();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  plat::ScopedTestClock clock_{0, kNow};
};

TEST_F(MevoLogTest, SilentUntilOpened) {
  EXPECT_EQ(mevo::MevoLogLevel(), -1);
  EXPECT_FALSE(mevo::MevoLogOn());
  {
    CapturedStderr capture(dir_ / "stderr.txt");
    mevo::MevoLog("nothing %d\n", 1);
  }
  EXPECT_EQ(Slurp(dir_ / "stderr.txt"), "");
}

TEST_F(MevoLogTest, MissingFolderFallsBackToStandardError) {
  const std::string path = (dir_ / "no" / "such" / "mevo.log").string();
  {
    CapturedStderr capture(dir_ / "stderr.txt");
    mevo::MevoLogOpen(path.c_str(), 4);
    EXPECT_TRUE(mevo::MevoLogOn());
    // 61 seconds change both the minute and the second, which shows that an entry takes its time
    // when written, not when the log was opened.
    plat::TestClock::SetNow(kNow + 61);
    mevo::MevoLog("entry %s %d", "text", 42);
    mevo::MevoLogClose();
    mevo::MevoLog("after close\n");
  }
  // No newline follows 42, since the log adds none of its own, and the entry written after closing
  // is absent.
  EXPECT_EQ(Slurp(dir_ / "stderr.txt"), TimeText(kNow) + "| Error open log file: " + path + "\n" +
                                            TimeText(kNow + 61) + "| entry text 42");
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(MevoLogTest, EntriesAppendToTheFile) {
  const fs::path file = dir_ / "mevo.log";
  std::ofstream(file) << "earlier\n";
  mevo::MevoLogOpen(file.c_str(), 4);
  mevo::MevoLog("create chnannel %lu\n", 7ul);
  mevo::MevoLog("100%% %s", "done");
  EXPECT_EQ(Slurp(file), "earlier\n" + TimeText(kNow) + "| create chnannel 7\n" + TimeText(kNow) + "| 100% done");
  mevo::MevoLogClose();
  EXPECT_FALSE(mevo::MevoLogOn());  // closed is silent, as before the first open
  EXPECT_EQ(mevo::MevoLogLevel(), -1);
  mevo::MevoLog("dropped\n");
  EXPECT_EQ(Slurp(file).find("dropped"), std::string::npos);
}

TEST_F(MevoLogTest, LowLevelKeepsTheFailureQuiet) {
  const std::string path = (dir_ / "missing" / "x.log").string();
  {
    CapturedStderr capture(dir_ / "stderr.txt");
    // At level 0 a failed open prints no error and leaves the log off, whereas level 4 above falls
    // back to standard error.
    mevo::MevoLogOpen(path.c_str(), 0);
  }
  EXPECT_EQ(Slurp(dir_ / "stderr.txt"), "");
  EXPECT_FALSE(mevo::MevoLogOn());
}

TEST_F(MevoLogTest, ThreadsWriteWholeEntriesWhileTheFileIsReopened) {
  const fs::path file = dir_ / "busy.log";
  mevo::MevoLogOpen(file.c_str(), 4);
  constexpr int kThreads = 4;
  constexpr int kEntries = 300;
  std::atomic<bool> done{false};
  std::thread reopener([&] {
    while (!done) mevo::MevoLogOpen(file.c_str(), 4);
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) mevo::MevoLog("thread %d entry %d\n", t, i);
    });
  }
  // Joining the writers before setting done keeps the file being reopened for as long as entries
  // are written.
  for (auto& w : writers) w.join();
  done = true;
  reopener.join();
  mevo::MevoLogClose();

  std::istringstream lines(Slurp(file));
  std::string line;
  int count = 0;
  const std::string prefix = TimeText(kNow) + "| thread ";
  while (std::getline(lines, line)) {
    // The prefix must stand at position 0, so a torn or interleaved entry fails here; the count of
    // 4 × 300 = 1200 lines catches lost or merged ones.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kEntries);
}

}  // namespace
