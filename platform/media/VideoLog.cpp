#include "platform/media/VideoLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <mutex>

#include "platform/media/DebugLog.h"

namespace plat::media {
namespace {

DebugLog& TheLog() {
  static auto* log = new DebugLog;  // outlives every thread that may still log at exit
  return *log;
}

void AvLogLine(void* avcl, int level, const char* fmt, va_list args) {
  if (level > av_log_get_level()) return;
  // libav hands over pieces of lines; each thread keeps its own prefix state.
  thread_local int printPrefix = 1;
  char line[512];
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &printPrefix);
  va_end(copy);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) VideoLog("libav: " + text);
}

}  // namespace

void VideoLog(const std::string& line) { TheLog().Write(line); }

std::vector<std::string> RecentVideoLog() { return TheLog().Recent(); }

void SetVideoLogHook(std::function<void(const std::string&)> hook) { TheLog().SetHook(std::move(hook)); }

void RouteAvLogToVideoLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(AvLogLine);
  });
}

}  // namespace plat::media
