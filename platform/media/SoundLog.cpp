#include "platform/media/SoundLog.h"

#include "platform/media/DebugLog.h"

namespace plat::media {
namespace {

DebugLog& TheLog() {
  static auto* log = new DebugLog;  // outlives every thread that may still log at exit
  return *log;
}

}  // namespace

void SoundLog(const std::string& line) { TheLog().Write(line); }

std::vector<std::string> RecentSoundLog() { return TheLog().Recent(); }

void SetSoundLogHook(std::function<void(const std::string&)> hook) { TheLog().SetHook(std::move(hook)); }

}  // namespace plat::media
