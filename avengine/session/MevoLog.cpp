#include "avengine/session/MevoLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/core/Tick.h"

namespace mevo {
namespace {

constexpr size_t kEntryBytes = 4096;

std::recursive_mutex g_mutex;  // MevoLogOpen reports its failure through MevoLog
std::atomic<int> g_level{-1};
FILE* g_dest = nullptr;  // a file, stderr, or none
char g_timeText[128] = {};
std::time_t g_timeValue = -1;

void CloseLocked() {
  if (g_dest && g_dest != stderr) std::fclose(g_dest);
  g_dest = nullptr;
}

}  // namespace

void MevoLogOpen(const char* path, int level) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_level = level;
  CloseLocked();
  if (path) g_dest = std::fopen(path, "a+");
  if (!g_dest) {
    g_dest = stderr;
    if (path && level >= 1) MevoLog("Error open log file: %s\n", path);
  }
}

// Closed is as before the first open: call sites stop formatting entries
// that would go nowhere.
void MevoLogClose() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  CloseLocked();
  g_level = -1;
}

int MevoLogLevel() { return g_level; }

void MevoLog(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!g_dest || !format) return;
  const std::time_t now = plat::Now();
  if (now != g_timeValue) {
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(g_timeText, sizeof g_timeText, "%Y/%m/%d %H:%M:%S", &local);
    g_timeValue = now;
  }
  // The time text goes in front of the caller's format, whose placeholders
  // stay placeholders.
  char entryFormat[kEntryBytes] = {};
  std::snprintf(entryFormat, sizeof entryFormat, "%s| %s", g_timeText, format);
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vfprintf(g_dest, entryFormat, args);
#pragma GCC diagnostic pop
  va_end(args);
  std::fflush(g_dest);
}

}  // namespace mevo
