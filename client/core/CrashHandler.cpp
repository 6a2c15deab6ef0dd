#include "client/core/CrashHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/CrashDump.h"
#include "platform/sys/VersionStamp.h"
#include "platform/sys/Path.h"

namespace {

constexpr size_t kTextLimit = 259;      // the tag's limit, in bytes
constexpr size_t kPathCapacity = 4096;  // paths are never cut: a cut path names another file

// ---- state, set at installation ----------------------------------------

char g_program[kPathCapacity];
char g_dump[kPathCapacity + 64];
char g_dumpFolder[kPathCapacity];
char g_stem[kPathCapacity];
char g_uploader[kPathCapacity];
char g_version[48] = "0.0.0.0";
// The tag lives in two buffers: a new tag is written into the one not in use
// and then published, so a crash never reads a half-written tag.
char g_tags[2][kTextLimit + 1];
std::atomic<int> g_tagIndex{0};
bool g_installed = false;
plat::CrashHandlerChain g_chain;

// ---- the uploader ------------------------------------------------------

void StartUploader() {
  if (!g_uploader[0]) return;
  char pid[24];
  {
    uint64_t v = static_cast<uint64_t>(::getpid());
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    int i = 0;
    while (n) pid[i++] = digits[--n];
    pid[i] = '\0';
  }
  char* argv[] = {g_uploader,
                  const_cast<char*>("-f"), g_dump,
                  const_cast<char*>("-t"), g_program,
                  const_cast<char*>("-v"), g_version,
                  const_cast<char*>("-a"), g_tags[g_tagIndex.load(std::memory_order_acquire)],
                  pid,
                  nullptr};
  // This process never waits for the uploader.
  plat::SpawnFromCrashHandler(g_uploader, argv);
}

// ---- installation ------------------------------------------------------

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Copies at most kTextLimit bytes, never splitting a double-byte character.
void CopyTag(char* dst, const char* src) {
  size_t i = 0;
  while (src[i]) {
    const size_t len = (IsLeadByte(static_cast<unsigned char>(src[i])) && src[i + 1]) ? 2 : 1;
    if (i + len > kTextLimit) break;
    for (size_t k = 0; k < len; ++k) dst[i + k] = src[i + k];
    i += len;
  }
  dst[i] = '\0';
}

// The crash adds the process id and makes the file new.
void DeriveDumpPlace() {
  plat::DeriveCrashDumpPlace(g_program, g_dumpFolder, sizeof g_dumpFolder, g_stem, sizeof g_stem);
}

void ReadProgramVersion() {
  BYTE block[2000];
  size_t size = 0;
  DWORD ms = 0, ls = 0;
  if (version_stamp::ReadBlock(g_program, block, sizeof block, &size) &&
      version_stamp::FixedFileVersion(block, size, &ms, &ls)) {
    std::snprintf(g_version, sizeof g_version, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
  } else {
    std::snprintf(g_version, sizeof g_version, "0.0.0.0");
  }
}

}  // namespace

void SetCrashReportTag(const char* tag) {
  if (!tag) return;
  const int next = 1 - g_tagIndex.load(std::memory_order_relaxed);
  CopyTag(g_tags[next], tag);
  g_tagIndex.store(next, std::memory_order_release);
}

void InstallCrashHandler(const char* uploaderPath, const char* tag) {
  if (uploaderPath) {
    std::string native;
    // A path that does not map, or does not fit, starts nothing rather than
    // something else.
    if (!*uploaderPath || !plat::NativePath(uploaderPath, native) || native.size() >= sizeof g_uploader) {
      native.clear();
    }
    std::memcpy(g_uploader, native.c_str(), native.size() + 1);
  }
  if (tag) SetCrashReportTag(tag);
  if (g_installed) return;

  const ssize_t n = ::readlink("/proc/self/exe", g_program, sizeof g_program - 1);
  if (n <= 0) {
    g_program[0] = '\0';
    return;
  }
  g_program[n] = '\0';
  DeriveDumpPlace();
  ReadProgramVersion();
  plat::PrepareCrashDump();

  plat::InstallCrashHandler(CrashFilter, &g_chain);
  g_installed = true;
}

void CrashFilter(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // A crash inside this handler skips straight to the chain.
  if (plat::SuspendOtherThreads(context)) {
    const plat::CrashDumpHeader header{g_program, g_version, g_tags[g_tagIndex.load(std::memory_order_acquire)]};
    plat::WriteMiniDump(g_dumpFolder, g_stem, g_dump, sizeof g_dump, sig, info, context, header);
    StartUploader();
  }
  plat::ChainCrashSignal(sig, info, context, g_chain);
  errno = savedErrno;
}
