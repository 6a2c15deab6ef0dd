/*
 * Serves the tick and the calendar time from the system clocks, or from values a test sets while
 * its clock is installed. The installed flag picks the source without a lock; the test values are
 * read and written under g_lock. Moves of the tick and switches of the source are followed by a
 * call to each watcher under a second lock.
 */
#include "platform/core/Tick.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace plat {
namespace {

std::atomic<bool> g_installed{false};
std::mutex g_lock;
DWORD g_tick = 0;
uint64_t g_subSecondMs = 0;  // ms advanced since Now() last moved
std::time_t g_now = 0;

// Held while the watchers are called, so that unwatching waits for a call in
// progress; never taken together with g_lock.
std::mutex g_watchLock;
std::vector<TickWatcher*> g_watchers;

void TellWatchers() {
  std::lock_guard<std::mutex> lock(g_watchLock);
  for (TickWatcher* w : g_watchers) w->OnTestClockMoved();
}

}  // namespace

void WatchTestClock(TickWatcher* watcher) {
  if (!watcher) return;
  std::lock_guard<std::mutex> lock(g_watchLock);
  g_watchers.push_back(watcher);
}

void UnwatchTestClock(TickWatcher* watcher) {
  std::lock_guard<std::mutex> lock(g_watchLock);
  std::erase(g_watchers, watcher);
}

DWORD TickCount() {
  if (g_installed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_tick;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  // Keeps the low 32 bits of the millisecond count, which gives the wrap.
  return static_cast<DWORD>(static_cast<uint64_t>(ms));
}

std::time_t Now() {
  if (g_installed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_now;
  }
  return std::time(nullptr);
}

void TestClock::Install(DWORD tick, std::time_t now) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_tick = tick;
    g_now = now;
    g_subSecondMs = 0;
    g_installed.store(true, std::memory_order_release);
  }
  // g_lock is already released here: a watcher reads TickCount(), which takes it, and a std::mutex
  // locked twice by one thread can deadlock.
  TellWatchers();
}

void TestClock::Uninstall() {
  g_installed.store(false, std::memory_order_release);
  TellWatchers();
}

bool TestClock::Installed() { return g_installed.load(std::memory_order_acquire); }

void TestClock::SetTick(DWORD tick) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_tick = tick;
  }
  TellWatchers();
}

void TestClock::Advance(DWORD ms) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_tick += ms;
    g_subSecondMs += ms;
    // Whole seconds move the time and the rest is carried over: with 999 ms left, an advance of 2
    // makes 1001, so g_now gains 1 and 1 ms remains.
    g_now += static_cast<std::time_t>(g_subSecondMs / 1000);
    g_subSecondMs %= 1000;
  }
  TellWatchers();
}

// Watchers are not told, since they wait on the tick. The carried milliseconds stay, so the next
// second may come after less than 1000 ms.
void TestClock::SetNow(std::time_t now) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_now = now;
}

}  // namespace plat
