/*
 * Checks the random generator against its formula, then the strings drawn from it for spread,
 * uniqueness and seeding. The seed is shared state, so the tests of exact draws and of seeding set
 * or clear it first.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "avengine/session/Random.h"
#include "platform/core/Tick.h"

namespace {

constexpr const char* kDrawn = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

TEST(Random, GeneratorFollowsItsFormula) {
  mevo::SetRandomSeed(1);
  // state = state * 214013 + 2531011, draws are bits 16 to 30.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  // From seed 1 the first state is 2745024, and 2745024 / 65536 is 41 in whole numbers.
  for (int e : expected) EXPECT_EQ(mevo::RandomDraw(), e);
  EXPECT_TRUE(mevo::RandomSeeded());
}

TEST(Random, StringsAtAwkwardTicksStillVary) {
  plat::ScopedTestClock clock;
  const std::string alphabet = kDrawn;
  // 0, 63 and 126 are multiples of the alphabet's 63 characters; 21 and 9 share factors with it.
  for (DWORD tick : {0u, 63u, 126u, 21u, 9u}) {
    plat::TestClock::SetTick(tick);
    const std::string s = mevo::CreateRandomString(16);
    ASSERT_EQ(s.size(), 16u) << tick;
    EXPECT_EQ(s.find('/'), std::string::npos) << tick;
    EXPECT_EQ(s.find_first_not_of(alphabet), std::string::npos) << s;
    EXPECT_NE(s.find_first_not_of(s[0]), std::string::npos) << "all characters equal at tick " << tick;
  }
}

TEST(Random, StringsOfOneMillisecondDoNotCollide) {
  plat::ScopedTestClock clock(500);
  std::set<std::string> seen;
  // The clock stands still, so the difference has to come from the generator's running state.
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(seen.insert(mevo::CreateRandomString(16)).second);
}

TEST(Random, EveryCharacterIsEquallyLikely) {
  const std::string text = mevo::CreateRandomString(63 * 2000);
  std::map<char, int> counts;
  for (char c : text) ++counts[c];
  EXPECT_EQ(counts.size(), 63u);
  for (const auto& [c, n] : counts) {
    // Expected 2000 each; the standard deviation is about 44.
    EXPECT_GT(n, 1700) << c;
    // 300 either way is more than six deviations, so chance alone hardly trips it.
    EXPECT_LT(n, 2300) << c;
  }
}

TEST(Random, EmptyStringStillSeeds) {
  // Earlier tests may have left the generator seeded.
  mevo::ClearRandomSeed();
  EXPECT_FALSE(mevo::RandomSeeded());
  EXPECT_EQ(mevo::CreateRandomString(0), "");
  EXPECT_TRUE(mevo::RandomSeeded());
  mevo::ClearRandomSeed();
  mevo::InitRandom("seed", 4);
  EXPECT_TRUE(mevo::RandomSeeded());
  mevo::ClearRandomSeed();
  mevo::InitRandom(nullptr, 100);  // a null text ignores the length
  EXPECT_TRUE(mevo::RandomSeeded());
}

}  // namespace
