// A debug log of one layer of the media platform: diagnostics (the outside
// libraries' own complaints among them) that a user never sees on the console.
// The last lines are kept in memory; a hook receives every line as it comes.
// Any thread; a log lives for the whole process.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat::media {

class DebugLog {
 public:
  static constexpr size_t kKept = 200;

  void Write(const std::string& line);
  // The most recent lines, oldest first (at most kKept).
  std::vector<std::string> Recent();
  // Receives every line from now on; an empty function removes the hook. The
  // hook runs on the logging thread and must not log itself.
  void SetHook(std::function<void(const std::string&)> hook);

 private:
  std::mutex m_lock;
  std::deque<std::string> m_lines;
  std::function<void(const std::string&)> m_hook;
};

}  // namespace plat::media
