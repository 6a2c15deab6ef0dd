/*
 * Keeps process-wide state, a list of recorded lines and a few settings, behind free functions
 * that each hold one mutex for the whole call. Getters hand out copies, so callers never touch the
 * shared data unlocked.
 */
#include "testing/testplugin/PluginCallLog.h"

#include <mutex>
#include <utility>

namespace testplugin {
namespace {

// Not recursive: a function here that called another while holding it would deadlock.
std::mutex g_lock;
std::vector<std::string> g_lines;
std::vector<std::string> g_actions;
unsigned g_msgMode = 0;
bool g_keepMedia = false;
std::thread::id g_mediaThread;

}  // namespace

void Record(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lines.push_back(line);
}

std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_lines;
}

// Resets the settings along with the lines, so set actions and modes after this call, not before.
void Clear() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_lines.clear();
  g_actions.clear();
  g_msgMode = 0;
  g_keepMedia = false;
  g_mediaThread = std::thread::id();
}

void SetInitActions(std::vector<std::string> actions) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_actions = std::move(actions);
}

std::vector<std::string> InitActions() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_actions;
}

void SetMsgMode(unsigned mode) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_msgMode = mode;
}

unsigned MsgMode() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_msgMode;
}

void SetKeepMediaPackets(bool keep) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_keepMedia = keep;
}

bool KeepMediaPackets() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_keepMedia;
}

// Stores the caller's own id; a later call overwrites it.
void NoteMediaThread() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_mediaThread = std::this_thread::get_id();
}

// A default id, matching no running thread, means none was noted since the last Clear.
std::thread::id MediaThread() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_mediaThread;
}

}  // namespace testplugin
