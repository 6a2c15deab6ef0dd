/*
 * Checks the plat random numbers against the C runtime's contract: values from 0 to 32767, a known
 * sequence for a known seed, and draws from several threads that stay in range. A scoped hook can
 * replace the generator, and seeding works again once it is gone.
 */
#include "platform/sys/Random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(RandomTest, StaysInTheCRuntimeRangeAndReachesBothEnds) {
  plat::SRand(12345);
  // Both start at the opposite end, so the first draw sets them.
  int lowest = plat::kRandMax, highest = 0;
  for (int i = 0; i < 1000000; ++i) {
    int v = plat::Rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 32767);
}

TEST(RandomTest, SeedGivesTheCRuntimesSequence) {
  plat::SRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int v : expected) EXPECT_EQ(plat::Rand(), v);
  plat::SRand(1);
  EXPECT_EQ(plat::Rand(), 41);
}

TEST(RandomTest, ConcurrentDrawsStayInRange) {
  std::vector<std::thread> threads;
  std::atomic<bool> bad{false};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&bad] {
      for (int i = 0; i < 20000; ++i) {
        int v = plat::Rand();
        if (v < 0 || v > plat::kRandMax) bad = true;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
}

TEST(RandomTest, HookMakesDrawsPredictableWithinTheRange) {
  std::vector<int> script = {7, -1, 40000, 32767};
  size_t next = 0;
  {
    // Hook results are masked to 15 bits: 40000 gives 40000 - 32768 = 7232, and -1, all bits set,
    // gives 32767.
    plat::ScopedRandHook hook([&] { return script[next++ % script.size()]; });
    EXPECT_EQ(plat::Rand(), 7);
    EXPECT_EQ(plat::Rand(), 32767);        // -1 folded into the range
    EXPECT_EQ(plat::Rand(), 40000 & 32767);
    EXPECT_EQ(plat::Rand(), 32767);
  }
  plat::SRand(1);
  EXPECT_EQ(plat::Rand(), 41);  // the hook is gone
}

}  // namespace
