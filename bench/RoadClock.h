// What the pipeline benchmarks measure besides wall time: process and thread
// CPU time, the number of times the process's threads went to sleep and woke
// (voluntary context switches, all threads, ended ones included), the
// harness's own share of both, and what one such wake costs on this machine. A paced pipeline spends most of its
// CPU time outside the codec waking threads, so the wake count and its price
// explain a low ratio better than any profile.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace bench_support {

inline double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
inline double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Voluntary context switches of the whole process so far.
inline long Wakes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

// The same for the calling thread alone.
inline long ThreadWakes() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// What the harness spends between the pipeline's steps: its sleeps to pace
// the frames and its wait for the last ones. Measured on the harness's own
// thread around each such wait, and taken out of the process's time and
// wakes, so that the pipeline is charged only for its own work.
struct HarnessWaits {
  double cpu = 0;
  long wakes = 0;

  // The count of wakes is read inside the CPU window, so that the harness's
  // own calls are not charged to the pipeline.
  template <typename Wait>
  void Around(Wait&& wait) {
    const double cpu0 = ThreadCpuSeconds();
    const long wakes0 = ThreadWakes();
    wait();
    wakes += ThreadWakes() - wakes0;
    cpu += ThreadCpuSeconds() - cpu0;
  }
};

// CPU seconds one sleep-and-wake of a thread costs here, after sleeping
// `idle`. On a virtual machine the price grows with the idle time before the
// wake (a few times over from 1 ms to 20 ms), so it is measured at the
// pipeline's own sleep lengths too.
inline double CpuPerWake(std::chrono::milliseconds idle = std::chrono::milliseconds(1)) {
  const int sleeps = std::max(20, static_cast<int>(200 / std::max<long long>(1, idle.count())));
  const double cpu0 = ThreadCpuSeconds();
  for (int i = 0; i < sleeps; ++i) std::this_thread::sleep_for(idle);
  return (ThreadCpuSeconds() - cpu0) / sleeps;
}

}  // namespace bench_support
