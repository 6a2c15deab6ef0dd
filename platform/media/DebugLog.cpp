/*
 * Keeps the latest log lines in a bounded queue and passes each new one to an optional hook, with
 * one mutex guarding both.
 */
#include "platform/media/DebugLog.h"

namespace plat::media {

void DebugLog::Write(const std::string& line) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
    if (m_lines.size() > kKept) m_lines.pop_front();
    hook = m_hook;
  }
  // Calls a copy after the lock is released, so the hook may use Recent or SetHook without
  // deadlock.
  if (hook) hook(line);
}

std::vector<std::string> DebugLog::Recent() {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::vector<std::string>(m_lines.begin(), m_lines.end());
}

void DebugLog::SetHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hook = std::move(hook);
}

}  // namespace plat::media
