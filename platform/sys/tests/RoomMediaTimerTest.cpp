// The periodic media timer: it ticks until killed, not after, and can be
// started again; a start without a period or a callback is refused.
#include "platform/sys/RoomMediaTimer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

TEST(RoomMediaTimer, TicksUntilKilledAndStartsAgain) {
  plat::CRoomMediaTimer timer;
  std::atomic<int> ticks{0};
  ASSERT_TRUE(timer.Start(5, [&] { ++ticks; }));
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
  timer.Kill();
  EXPECT_FALSE(timer.Running());
  const int stopped = ticks;
  std::atomic<int> again{0};
  ASSERT_TRUE(timer.Start(5, [&] { ++again; }));
  ASSERT_TRUE(WaitFor([&] { return again >= 2; }));
  timer.Kill();
  EXPECT_EQ(ticks, stopped);  // the first callback never ran again
}

TEST(RoomMediaTimer, RefusesNoPeriodAndNoCallback) {
  plat::CRoomMediaTimer timer;
  EXPECT_FALSE(timer.Start(0, [] {}));
  EXPECT_FALSE(timer.Start(20, nullptr));
  EXPECT_FALSE(timer.Running());
}

}  // namespace
