// A program that installs the crash handler and then crashes, for
// CrashHandlerTest. Usage: crashhandler_child <mode> <uploader|-> <tag|->
// ("-" passes a null pointer). Modes:
//   segv      crash with an invalid write while two other threads run
//   abort     abort()
//   settag    install with "talvo", then SetCrashReportTag(<tag>), then crash
//   chain     a handler of the program's own is in place before installation;
//             it reports on stderr and exits with 42
//   reinstall install, put an own handler in front (it reports on stderr and
//             passes the signal on), install again with the tag "second"
//   noisy     as segv, with every thread's stack top full of random bytes, so
//             that the dump does not pack small
//   hold      as segv, once SIGUSR1 has come; "ready" on stderr before it waits
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "client/core/CrashHandler.h"

namespace {

// Not null, so that the undefined-behaviour checks let the store reach the CPU.
int* volatile g_invalid = reinterpret_cast<int*>(16);
std::atomic<int> g_started{0};
struct sigaction g_before;

void Crash() { *g_invalid = 1; }

// Random bytes on the stack just above where the thread then stops.
void FillStack(void (*then)()) {
  volatile unsigned char noise[8192];
  unsigned char bytes[sizeof noise];
  ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
  for (size_t i = 0; i < sizeof noise; ++i) noise[i] = bytes[i] ^ static_cast<unsigned char>(got);
  then();
  (void)noise[0];
}

// Counts this thread as started, then waits for the end of the process.
void StartedAndPause() {
  g_started.fetch_add(1);
  for (;;) ::pause();
}

void Say(const char* text) {
  const ssize_t n = ::write(2, text, std::strlen(text));
  (void)n;
}

void OwnHandlerExits(int) {
  Say("own handler\n");
  _exit(42);
}

void OwnHandlerPassesOn(int sig, siginfo_t* info, void* context) {
  Say("own handler\n");
  g_before.sa_sigaction(sig, info, context);
}

const char* Arg(const char* a) { return std::strcmp(a, "-") == 0 ? nullptr : a; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* mode = argv[1];
  const char* uploader = Arg(argv[2]);
  const char* tag = Arg(argv[3]);

  if (std::strcmp(mode, "chain") == 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OwnHandlerExits;
    ::sigaction(SIGSEGV, &sa, nullptr);
  }
  if (std::strcmp(mode, "settag") == 0) {
    InstallCrashHandler(uploader, "talvo");
    SetCrashReportTag(tag);
  } else {
    InstallCrashHandler(uploader, tag);
  }
  if (std::strcmp(mode, "reinstall") == 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OwnHandlerPassesOn;
    sa.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSEGV, &sa, &g_before);
    InstallCrashHandler(nullptr, "second");
  }
  if (std::strcmp(mode, "abort") == 0) std::abort();
  if (std::strcmp(mode, "hold") == 0) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
    Say("ready\n");
    int sig = 0;
    ::sigwait(&usr1, &sig);
  }

  const bool noisy = std::strcmp(mode, "noisy") == 0;
  for (int i = 0; i < 2; ++i) {
    std::thread([noisy] {
      if (noisy) FillStack(StartedAndPause);
      StartedAndPause();
    }).detach();
  }
  while (g_started.load() < 2) std::this_thread::yield();
  if (noisy) FillStack(Crash);
  Crash();
  return 0;
}
