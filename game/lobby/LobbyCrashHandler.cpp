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

// The dump goes under the user's own data root, named after the program file
// without its extension ("a.b/Talvo" has none: only a dot of the file name
// starts one); the crash adds the process id and makes the file new.
void DeriveDumpPlace() {
  const char* slash = std::strrchr(g_program, '/');
  const char* name = slash ? slash + 1 : g_program;
  const char* dot = std::strrchr(name, '.');
  const size_t stem = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  std::memcpy(g_stem, name, stem);
  g_stem[stem] = '\0';
  const std::string root = plat::DataRoot();
  if (root.size() >= sizeof g_dumpFolder) {
    g_dumpFolder[0] = '\0';
    return;
  }
  std::memcpy(g_dumpFolder, root.c_str(), root.size() + 1);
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
