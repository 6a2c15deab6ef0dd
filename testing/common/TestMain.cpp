// Shared main of every test program: a Qt application object on the offscreen
// platform, so window tests run headless, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  RuntimeFolder runtime;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The HTML view's engine refuses to start its sandbox as root.
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
