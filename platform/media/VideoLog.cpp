#include "platform/media/VideoLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <deque>
#include <mutex>

namespace plat::media {
namespace {

constexpr size_t kKept = 200;

struct Log {
  std::mutex lock;
  std::deque<std::string> lines;
  std::function<void(const std::string&)> hook;
};

Log& TheLog() {
  static auto* log = new Log;  // outlives every thread that may still log at exit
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

void VideoLog(const std::string& line) {
  Log& log = TheLog();
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(log.lock);
    log.lines.push_back(line);
    if (log.lines.size() > kKept) log.lines.pop_front();
    hook = log.hook;
  }
  if (hook) hook(line);
}

std::vector<std::string> RecentVideoLog() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  return std::vector<std::string>(log.lines.begin(), log.lines.end());
}

void SetVideoLogHook(std::function<void(const std::string&)> hook) {
  Log& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.hook = std::move(hook);
}

void RouteAvLogToVideoLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(AvLogLine);
  });
}

}  // namespace plat::media
