/*
 * Waits on a condition variable, and on the thread that an installed service claims as its own,
 * alternates short sleeps with calls of that service. The service is published through one atomic
 * pointer, which each wait loads once and keeps to its end, so a replacement affects only later
 * waits.
 */
#include "platform/sys/WaitService.h"

#include <atomic>
#include <chrono>

namespace plat {
namespace {

struct Service {
  std::function<bool()> onServiceThread;
  std::function<void()> serve;
};

// Replaced services are kept: a wait on another thread may still be using one.
std::atomic<const Service*> g_service{nullptr};

// How long a served wait sleeps between two rounds of serving.
constexpr auto kSlice = std::chrono::milliseconds(5);

}  // namespace

void SetWaitService(std::function<bool()> onServiceThread, std::function<void()> serve) {
  g_service.store(new Service{std::move(onServiceThread), std::move(serve)}, std::memory_order_release);
}

bool WaitServed(std::condition_variable& cond, std::unique_lock<std::mutex>& lock, DWORD ms,
                const std::function<bool()>& ready) {
  using Clock = std::chrono::steady_clock;
  const Service* s = g_service.load(std::memory_order_acquire);
  const bool served = s && s->onServiceThread && s->serve && s->onServiceThread();
  if (!served) {
    if (ms == INFINITE) {
      cond.wait(lock, ready);
      return true;
    }
    return cond.wait_until(lock, Clock::now() + std::chrono::milliseconds(ms), ready);
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    if (ready()) return true;
    if (ms != INFINITE && Clock::now() >= deadline) return false;
    // Unlocked while serving, because the thread that makes `ready` true may need this mutex to do
    // so.
    lock.unlock();
    s->serve();
    lock.lock();
    // A notification sent during serving found no waiter, so the condition is checked again before
    // sleeping.
    if (ready()) return true;
    auto until = Clock::now() + kSlice;
    if (ms != INFINITE && deadline < until) until = deadline;
    cond.wait_until(lock, until, ready);
  }
}

}  // namespace plat
