#include "platform/sys/Random.h"

#include <cstdint>
#include <mutex>

namespace plat {
namespace {

std::mutex g_lock;
uint32_t g_state = 1;
std::function<int()> g_hook;

}  // namespace

// The classic linear congruential generator of the C runtime the system was
// built with: the same seed gives the same sequence on every machine.
int Rand() {
  std::function<int()> hook;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_hook) {
      g_state = g_state * 214013u + 2531011u;
      return static_cast<int>((g_state >> 16) & kRandMax);
    }
    hook = g_hook;
  }
  // Called unlocked so a hook may itself draw.
  return hook() & kRandMax;
}

void SRand(unsigned seed) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_state = seed;
}

void SetRandHook(std::function<int()> hook) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_hook = std::move(hook);
}

}  // namespace plat
