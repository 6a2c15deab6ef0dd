#include "platform/media/SoundLog.h"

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

}  // namespace

void SoundLog(const std::string& line) {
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

std::vector<std::string> RecentSoundLog() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  return std::vector<std::string>(log.lines.begin(), log.lines.end());
}

void SetSoundLogHook(std::function<void(const std::string&)> hook) {
  Log& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.hook = std::move(hook);
}

}  // namespace plat::media
