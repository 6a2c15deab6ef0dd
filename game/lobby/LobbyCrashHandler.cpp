#include "game/lobby/LobbyCrashHandler.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/CrashDump.h"
#include "platform/sys/Path.h"

namespace {

constexpr size_t kTextLimit = 259;
constexpr size_t kPathCapacity = 4096;  // never cut: a cut path names another file

char g_program[kPathCapacity];
char g_dump[kPathCapacity + 64];
char g_dumpFolder[kPathCapacity];
char g_stem[kPathCapacity];
char g_reporter[kTextLimit + 1];
char g_tag[kTextLimit + 1];
bool g_installed = false;
plat::CrashHandlerChain g_chain;

void CopyText(char* dst, const char* src) {
  if (!src) return;
  std::strncpy(dst, src, kTextLimit);
  dst[kTextLimit] = '\0';
}

// The crash adds the process id and makes the file new.
void DeriveDumpPlace() {
  plat::DeriveCrashDumpPlace(g_program, g_dumpFolder, sizeof g_dumpFolder, g_stem, sizeof g_stem);
}

// The notice runs as a program of its own: this process never waits for the
// user.
void StartCrashNotice() {
  char* argv[] = {g_program, const_cast<char*>("--crash-notice"), nullptr};
  plat::SpawnFromCrashHandler(g_program, argv);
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
  DeriveDumpPlace();
  plat::PrepareCrashDump();

  plat::InstallCrashHandler(LobbyCrashFilter, &g_chain);
  g_installed = true;
}

void LobbyCrashFilter(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // A crash inside this handler skips straight to the chain.
  if (plat::SuspendOtherThreads(context)) {
    const plat::CrashDumpHeader header{g_program, "0.0.0.0", ""};
    plat::WriteMiniDump(g_dumpFolder, g_stem, g_dump, sizeof g_dump, sig, info, context, header);
    StartCrashNotice();
  }
  plat::ChainCrashSignal(sig, info, context, g_chain);
  errno = savedErrno;
}
