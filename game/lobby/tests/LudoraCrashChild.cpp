// A program that installs a SIGSEGV handler of its own (it says so on stderr
// and exits with 42), then the lobby's crash handler, and crashes while a
// second thread runs. Its "--crash-notice" run is the lobby's.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include "game/lobby/LobbyCrashHandler.h"
#include "game/lobby/LudoraApp.h"

namespace {

int* volatile g_invalid = reinterpret_cast<int*>(16);
std::atomic<bool> g_started{false};

void OwnHandler(int) {
  const char text[] = "own handler\n";
  const ssize_t n = ::write(2, text, sizeof text - 1);
  (void)n;
  ::_exit(42);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], LUDORA_CRASH_NOTICE_ARG) == 0) return RunLudoraProgram(argc, argv);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OwnHandler;
  ::sigaction(SIGSEGV, &sa, nullptr);
  InstallLobbyCrashHandler(nullptr, nullptr);
  std::thread([] {
    g_started = true;
    for (;;) ::pause();
  }).detach();
  while (!g_started) std::this_thread::yield();
  *g_invalid = 1;
  return 0;
}
