// Shared main of every test program: a Qt application object on the offscreen
// platform, so window tests run headless, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Each test program gets a runtime folder of its own, so the window kit's
// class sockets (and anything else kept there) of one test program are never
// seen by another running at the same time. Programs a test starts inherit
// it and so still find each other.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/talvo-test-run-XXXXXX";
    if (::mkdtemp(pattern.data())) {
      path_ = pattern;
      setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
  }
  ~RuntimeFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

 private:
  std::string path_;
};

// All cases of a program run in one process, so the run's own time limit
// bounds the whole program; this bounds each case (TALVO_CASE_TIMEOUT
// seconds) and names the one that hangs before stopping the program, so its
// stacks and the name reach the log instead of a bare time-out.
class CaseWatchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit CaseWatchdog(int seconds) : limit_(seconds) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~CaseWatchdog() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
    running_ = true;
    changed_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    changed_.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (!running_) {
        changed_.wait(lock);
        continue;
      }
      auto deadline = deadline_;
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && running_ && !quit_ &&
          deadline_ == deadline) {
        std::fprintf(stderr, "\n[ TIMEOUT  ] %s ran past %d s\n", name_.c_str(),
                     static_cast<int>(limit_.count()));
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string name_;
  std::chrono::steady_clock::time_point deadline_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  RuntimeFolder runtime;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The HTML view's engine refuses to start its sandbox as root.
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* limit = std::getenv("TALVO_CASE_TIMEOUT"); limit && std::atoi(limit) > 0) {
    // Owned by the listener list from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatchdog(std::atoi(limit)));
  }
  return RUN_ALL_TESTS();
}
