// A stand-in for the installer packages the updater runs. Each run appends
// one line to the file INSTALLERSTUB_LOG names: its arguments, argv[0] first,
// separated by tabs. Then, as the environment asks (NAME is the file name the
// stub was started under, e.g. "B.exe"):
//   INSTALLERSTUB_HOLD=NAME:PATH   waits (at most 60 s) until PATH exists
//   INSTALLERSTUB_SEND=NAME:W      sends message 3024 with wParam W to the
//                                  updater's window ("QOPATCHLING#32770")
//   INSTALLERSTUB_FAIL=NAME        exits 1 instead of 0
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ui/WindowIpc.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Record(int argc, char** argv) {
  const std::string log = Env("INSTALLERSTUB_LOG");
  if (log.empty()) return;
  std::string line;
  for (int i = 0; i < argc; ++i) line += (i ? "\t" : "") + std::string(argv[i]);
  line += "\n";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, line.data(), line.size()) < 0) {
    // Nothing to report to: the test sees the line missing.
  }
  ::close(fd);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  const std::string name = self.substr(self.find_last_of('/') + 1);
  Record(argc, argv);

  const std::string holdSpec = Env("INSTALLERSTUB_HOLD");
  const size_t at = holdSpec.find(':');
  const std::string hold = at != std::string::npos && holdSpec.substr(0, at) == name ? holdSpec.substr(at + 1) : "";
  if (!hold.empty()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Exists(hold) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const std::string send = Env("INSTALLERSTUB_SEND");
  const size_t colon = send.rfind(':');
  if (colon != std::string::npos && send.substr(0, colon) == name) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const WPARAM wParam = std::strtoul(send.c_str() + colon + 1, nullptr, 10);
    if (const HWND updater = ::FindWindow("QOPATCHLING#32770", nullptr)) {
      DWORD_PTR result = 0;
      ::SendMessageTimeout(updater, 3024, wParam, 0, SMTO_NORMAL, 10000, &result);
    }
  }
  return Env("INSTALLERSTUB_FAIL") == name ? 1 : 0;
}
