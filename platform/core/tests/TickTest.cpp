/*
 * Checks tick arithmetic across the wrap, the carry from milliseconds to seconds, the real clock's
 * progress and the calls to watchers. Scoped test clocks put the real clock back at the end of
 * each test, which the real clock test depends on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/Tick.h"

namespace {

TEST(Tick, ElapsedSurvivesWrap) {
  plat::ScopedTestClock clock(0xFFFFFF00u);
  DWORD start = GetTickCount();
  plat::TestClock::Advance(0x100);  // to exactly 0
  EXPECT_EQ(GetTickCount(), 0u);
  plat::TestClock::Advance(0x50);
  // In 32-bit arithmetic 0x50 - 0xFFFFFF00 is 0x150, the sum of both advances.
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
  const DWORD a = GetTickCount();
  DWORD b = a;
  // The tick moves within a millisecond or so; the bound only ends a clock
  // that stands still.
  for (int i = 0; i < 100000 && b == a; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    b = GetTickCount();
  }
  ASSERT_NE(b, a) << "the real clock stood still";
  EXPECT_EQ(plat::TickElapsed(a, b), static_cast<DWORD>(b - a));
  EXPECT_GT(plat::TickElapsed(a, b), 0u);
}

}  // namespace

namespace {

struct CountingWatcher : plat::TickWatcher {
  int calls = 0;
  DWORD seen = 0;
  void OnTestClockMoved() override {
    ++calls;
    // Reading the clock inside the callback also proves that the mover no longer holds the clock's
    // lock.
    seen = GetTickCount();
  }
};

TEST(Tick, WatchersHearEveryMoveOfTheTestClockUntilUnwatched) {
  CountingWatcher w;
  plat::WatchTestClock(&w);
  {
    plat::ScopedTestClock clock(100);
    EXPECT_EQ(w.calls, 1) << "installing moves the clock";
    plat::TestClock::Advance(50);
    EXPECT_EQ(w.calls, 2);
    EXPECT_EQ(w.seen, 150u) << "told after the move";
    plat::TestClock::SetTick(7);
    EXPECT_EQ(w.calls, 3);
    EXPECT_EQ(w.seen, 7u);
  }
  EXPECT_EQ(w.calls, 4) << "going back to the real clock is a move too";
  // The list keeps a plain pointer, so w has to be taken out before it leaves the stack. The later
  // install and advance must then leave its count at 4.
  plat::UnwatchTestClock(&w);
  plat::ScopedTestClock again(0);
  plat::TestClock::Advance(1);
  EXPECT_EQ(w.calls, 4);
}

}  // namespace
