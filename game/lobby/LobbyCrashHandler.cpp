#include "game/lobby/LobbyCrashHandler.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/CrashDump.h"

extern char** environ;

namespace {

constexpr size_t kTextLimit = 259;
constexpr size_t kPathCapacity = 4096;  // never cut: a cut path names another file
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

char g_program[kPathCapacity];
char g_dump[kPathCapacity + 8];
char g_reporter[kTextLimit + 1];
char g_tag[kTextLimit + 1];
bool g_installed = false;
struct sigaction g_previous[kSignalCount];

void CopyText(char* dst, const char* src) {
  if (!src) return;
  std::strncpy(dst, src, kTextLimit);
  dst[kTextLimit] = '\0';
}

// "a.b/Ludora" has no extension: only a dot of the file name starts one.
void DeriveDumpPath() {
  const size_t len = std::strlen(g_program);
  const char* slash = std::strrchr(g_program, '/');
  const char* dot = std::strrchr(g_program, '.');
  const size_t stem = (dot && (!slash || dot > slash)) ? static_cast<size_t>(dot - g_program) : len;
  std::memcpy(g_dump, g_program, stem);
  std::memcpy(g_dump + stem, ".dmp", 5);
}

// fork() without the library's fork handlers, which may take locks.
pid_t RawFork() { return static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }

// The notice runs from a short-lived intermediate child, so that it never
// becomes a zombie of this process and this process never waits for the user.
void StartCrashNotice() {
  char* argv[] = {g_program, const_cast<char*>("--crash-notice"), nullptr};
  const pid_t child = RawFork();
  if (child == 0) {
    if (RawFork() == 0) {
      sigset_t none;
      ::sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(g_program, argv, environ);
      ::_exit(127);
    }
    ::_exit(0);
  }
  if (child > 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void Chain(int sig, siginfo_t* info, void* context) {
  int index = 0;
  while (index < kSignalCount && kFatalSignals[index] != sig) ++index;
  if (index < kSignalCount) {
    const struct sigaction& prev = g_previous[index];
    if (prev.sa_flags & SA_SIGINFO) {
      if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
    }
  }
  // No previous handler, or it returned: the default action ends the process
  // once this handler returns (returning with ours in place would fault again).
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(::syscall(SYS_gettid)), sig);
}

}  // namespace

void InstallLobbyCrashHandler(const char* reporterPath, const char* tag) {
  CopyText(g_reporter, reporterPath);
  CopyText(g_tag, tag);
  if (g_installed) return;
  const ssize_t n = ::readlink("/proc/self/exe", g_program, sizeof g_program - 1);
  if (n <= 0) {
    g_program[0] = '\0';
    std::printf("(%d): can't get filename\n", __LINE__);
    return;
  }
  g_program[n] = '\0';
  DeriveDumpPath();
  plat::PrepareCrashDump();

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  for (const int s : kFatalSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sa.sa_sigaction = LobbyCrashFilter;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &sa, &g_previous[i]);
  g_installed = true;
}

void LobbyCrashFilter(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // A crash inside this handler skips straight to the chain.
  if (plat::SuspendOtherThreads(context)) {
    const plat::CrashDumpHeader header{g_program, "0.0.0.0", ""};
    plat::WriteMiniDump(g_dump, sig, info, context, header);
    StartCrashNotice();
  }
  Chain(sig, info, context);
  errno = savedErrno;
}
