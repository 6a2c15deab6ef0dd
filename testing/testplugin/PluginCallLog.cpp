#include "testing/testplugin/PluginCallLog.h"

#include <mutex>
#include <utility>

namespace testplugin {
namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;
std::vector<std::string> g_actions;

}  // namespace

void Record(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lines.push_back(line);
}

std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_lines;
}

void Clear() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lines.clear();
  g_actions.clear();
}

void SetInitActions(std::vector<std::string> actions) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_actions = std::move(actions);
}

std::vector<std::string> InitActions() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_actions;
}

}  // namespace testplugin
