// The C runtime's rand()/srand() as the system relies on them: values in
// 0..32767 (session ids and machine ids are built from that range), one
// sequence per process, the same sequence for the same seed.
// Thread-safe. Tests replace the source with a hook to make draws predictable.
#pragma once

#include <functional>

namespace plat {

// Largest value Rand() returns, as RAND_MAX on 32-bit Windows.
constexpr int kRandMax = 32767;

// Next value in 0..kRandMax.
int Rand();

// Restarts the sequence; before any call the seed is 1, as in the C runtime.
void SRand(unsigned seed);

// While a hook is set, Rand() returns hook() & kRandMax (so the range holds
// whatever the hook gives). An empty function removes the hook.
void SetRandHook(std::function<int()> hook);

// Sets a hook for a scope.
class ScopedRandHook {
 public:
  explicit ScopedRandHook(std::function<int()> hook) { SetRandHook(std::move(hook)); }
  ~ScopedRandHook() { SetRandHook(nullptr); }
  ScopedRandHook(const ScopedRandHook&) = delete;
  ScopedRandHook& operator=(const ScopedRandHook&) = delete;
};

}  // namespace plat
