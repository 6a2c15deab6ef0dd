#include <gtest/gtest.h>

#include "platform/core/Tick.h"

namespace {

TEST(Tick, ElapsedSurvivesWrap) {
  plat::ScopedTestClock clock(0xFFFFFF00u);
  DWORD start = GetTickCount();
  plat::TestClock::Advance(0x100);  // to exactly 0
  EXPECT_EQ(GetTickCount(), 0u);
  plat::TestClock::Advance(0x50);
  EXPECT_EQ(plat::TickElapsed(start, GetTickCount()), 0x150u);
}

TEST(Tick, TestClockDrivesNowBySeconds) {
  plat::ScopedTestClock clock(0, 1000);
  plat::TestClock::Advance(999);
  EXPECT_EQ(plat::Now(), 1000);
  plat::TestClock::Advance(1);
  EXPECT_EQ(plat::Now(), 1001);
}

TEST(Tick, RealClockMovesForward) {
  ASSERT_FALSE(plat::TestClock::Installed());
  DWORD a = GetTickCount();
  DWORD b = GetTickCount();
  EXPECT_LT(plat::TickElapsed(a, b), 1000u);
}

}  // namespace
