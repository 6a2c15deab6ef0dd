/*
 * Checks a timer whose callback runs on the UI thread while Start, Stop and deletion may come from
 * another thread. The tests compare two views of it: Interval and IsActive follow the last
 * request, RunningInterval and IsRunning what the UI thread has put into effect. After a request
 * from a worker the two differ until the UI loop turns, which WaitFor allows.
 */
#include "platform/ui/WindowlessTimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "testing/common/WaitFor.h"

using plat::ui::CWindowlessTimer;
using testing_support::PumpFor;
using testing_support::WaitFor;

TEST(WindowlessTimer, TicksOnTheUiThreadUntilStopped) {
  std::atomic<int> ticks{0};
  bool onUiThread = true;
  CWindowlessTimer timer([&] {
    // The flag is only and-ed, so a single tick on a wrong thread leaves it false for good.
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    ++ticks;
  });
  EXPECT_FALSE(timer.IsActive());
  timer.Start(5);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.RunningInterval(), 5u);
  ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 3; }));
  EXPECT_TRUE(onUiThread);
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  const int after = ticks.load();
  PumpFor(40);
  EXPECT_EQ(ticks.load(), after);
}

TEST(WindowlessTimer, AChangeFromAnotherThreadDoesNotWaitForTheUiThread) {
  CWindowlessTimer timer([] {});
  timer.Start(250);
  // The UI thread is not running its loop while the worker asks.
  std::thread worker([&] { timer.Start(500); });
  worker.join();
  // The worker has finished but the loop has not turned, so 500 is requested while 250 still runs.
  EXPECT_EQ(timer.Interval(), 500u);
  EXPECT_EQ(timer.RunningInterval(), 250u);
  ASSERT_TRUE(WaitFor([&] { return timer.RunningInterval() == 500u; }));
  std::thread stopper([&] { timer.Stop(); });
  stopper.join();
  EXPECT_FALSE(timer.IsActive());
  ASSERT_TRUE(WaitFor([&] { return !timer.IsRunning(); }));
}

TEST(WindowlessTimer, ZeroCountsAsOneAndRestartReplacesThePeriod) {
  CWindowlessTimer timer([] {});
  timer.Start(0);
  EXPECT_EQ(timer.RunningInterval(), 1u);
  timer.Start(125);
  EXPECT_EQ(timer.RunningInterval(), 125u);
  EXPECT_EQ(timer.Interval(), 125u);
}

TEST(WindowlessTimer, DestroyedOffTheUiThreadRunsNoMoreTicks) {
  std::atomic<int> ticks{0};
  auto* timer = new CWindowlessTimer([&] { ++ticks; });
  timer->Start(1);
  ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 1; }));
  std::thread killer([&] { delete timer; });
  killer.join();
  // Read after the join, when the timer is gone, so the count must stay as it is.
  const int after = ticks.load();
  PumpFor(30);
  EXPECT_EQ(ticks.load(), after);
}
