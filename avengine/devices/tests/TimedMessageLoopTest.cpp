#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "avengine/devices/TimedMessageLoop.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

constexpr UINT kWork = 0x0401;

// A message-driven thread with a fixed period.
class LoopThread : public mevo::CThread {
 public:
  explicit LoopThread(DWORD period) : m_period(period) {}

  std::atomic<int> messages{0};
  std::atomic<int> periods{0};
  std::atomic<bool> returned{false};
  // Set once the loop runs (and has read the tick its periods count from).
  std::atomic<bool> looping{false};
  std::mutex mutex;
  std::vector<DWORD> periodTicks;

 protected:
  void Run() override {
    mevo::RunTimedMessageLoop(
        *this, m_period,
        [this](const plat::ThreadMessage& msg) {
          if (msg.message == kWork) ++messages;
        },
        [this] {
          std::lock_guard<std::mutex> lock(mutex);
          periodTicks.push_back(plat::TickCount());
          ++periods;
        },
        [this] {
          looping = true;
          return true;
        });
    returned = true;
  }

 private:
  DWORD m_period;
};

// The periods run on the engine's tick: on the test clock, exactly when the
// test moves it a period on, and once however far it moves.
TEST(TimedMessageLoop, PeriodicWorkOncePerPeriodWhileIdle) {
  plat::ScopedTestClock clock(1000);
  LoopThread t(50);
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return t.looping.load(); }));
  testing_support::PumpFor(20);
  EXPECT_EQ(t.periods, 0) << "the clock stood";
  plat::TestClock::Advance(49);
  testing_support::PumpFor(20);
  EXPECT_EQ(t.periods, 0) << "a period not yet passed";
  for (int n = 1; n <= 3; ++n) {
    plat::TestClock::Advance(n == 1 ? 1 : 50);
    ASSERT_TRUE(WaitFor([&] { return t.periods == n; })) << n;
  }
  // Four periods' time at once: one period's work, not four.
  plat::TestClock::Advance(200);
  ASSERT_TRUE(WaitFor([&] { return t.periods == 4; }));
  testing_support::PumpFor(20);
  EXPECT_EQ(t.periods, 4);
  EXPECT_TRUE(t.Stop(3000));
  std::lock_guard<std::mutex> lock(t.mutex);
  EXPECT_EQ(t.periodTicks, (std::vector<DWORD>{1050, 1100, 1150, 1350}));
}

TEST(TimedMessageLoop, MessagesFasterThanThePeriodDoNotStarveIt) {
  plat::ScopedTestClock clock(1000);
  LoopThread t(100);
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return t.looping.load(); }));
  // A message every quarter period for ten periods, each taken before the
  // clock moves on: the periodic work still runs once a period.
  for (int sent = 1; sent <= 40; ++sent) {
    plat::TestClock::Advance(25);
    ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), kWork));
    ASSERT_TRUE(WaitFor([&] { return t.messages == sent && t.periods == sent / 4; })) << sent;
  }
  testing_support::PumpFor(20);
  EXPECT_EQ(t.periods, 10);
  EXPECT_TRUE(t.Stop(3000));
}

TEST(TimedMessageLoop, QuitEndsTheLoop) {
  LoopThread t(1000);
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), kWork));
  ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), WM_QUIT));
  ASSERT_TRUE(WaitFor([&] { return t.returned.load(); }));
  EXPECT_EQ(t.messages, 1);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_TRUE(t.Stop(3000));
}

// A stop does not wait out the period: the thread ends within the stop's
// bound, far below its ten-second period.
TEST(TimedMessageLoop, StopEndsTheLoopWithinAPoll) {
  LoopThread t(10000);
  ASSERT_TRUE(t.StartAndWait());
  EXPECT_TRUE(t.Stop(3000));
  EXPECT_TRUE(t.returned.load());
  EXPECT_EQ(t.periods, 0);
}

// A thread whose periodic work exists only after a message brought some:
// each period's work uses it up.
class WorkOnDemandThread : public mevo::CThread {
 public:
  explicit WorkOnDemandThread(bool timerWakes = false) : m_timerWakes(timerWakes) {}

  std::atomic<bool> work{false};
  std::atomic<int> periods{0};
  std::atomic<int> checks{0};
  std::atomic<int> messages{0};
  std::atomic<int> messagesBeforePeriod{0};

 protected:
  void Run() override {
    if (m_timerWakes) plat::UseTimerWakes();
    mevo::RunTimedMessageLoop(
        *this, 50,
        [this](const plat::ThreadMessage& msg) {
          if (msg.message != kWork) return;
          ++messages;
          work = true;
        },
        [this] {
          messagesBeforePeriod = messages.load();
          work = false;
          ++periods;
        },
        [this] {
          ++checks;
          return work.load();
        });
  }

 private:
  const bool m_timerWakes;
};

TEST(TimedMessageLoop, WithoutPeriodicWorkItSleepsUntilAMessage) {
  plat::ScopedTestClock clock(1000);
  WorkOnDemandThread t;
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return t.checks >= 1; }));
  // Five periods with nothing to do: no periodic work, and the loop looked
  // only once (it did not wake each period to look again).
  plat::TestClock::Advance(250);
  testing_support::PumpFor(50);
  EXPECT_EQ(t.periods, 0);
  EXPECT_EQ(t.checks, 1);

  // The work waits one quiet period from the message, as it does when the
  // periods run on.
  ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), kWork));
  ASSERT_TRUE(WaitFor([&] { return t.messages == 1; }));
  plat::TestClock::Advance(49);
  testing_support::PumpFor(20);
  EXPECT_EQ(t.periods, 0);
  plat::TestClock::Advance(1);
  ASSERT_TRUE(WaitFor([&] { return t.periods == 1; }));

  // Used up: idle again.
  plat::TestClock::Advance(200);
  testing_support::PumpFor(50);
  EXPECT_EQ(t.periods, 1);
  // The stop wakes the sleeping thread (it waits for no time-out).
  EXPECT_TRUE(t.Stop(3000));
}

TEST(TimedMessageLoop, OnTimerWakesMessagesPostedWithinAPeriodWaitForItsEnd) {
  plat::ScopedTestClock clock(1000);
  WorkOnDemandThread t(true);
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return t.checks >= 1; }));
  // Three posts that may wait for the thread's next wake: all three are
  // handled before the work they brought, which runs one quiet period after
  // the first of them.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostThreadMessageWithin(t.ThreadId(), kWork, 0, 0, 50));
  ASSERT_TRUE(WaitFor([&] { return t.messages == 3; }));
  testing_support::PumpFor(20);
  EXPECT_EQ(t.periods, 0);
  plat::TestClock::Advance(50);
  ASSERT_TRUE(WaitFor([&] { return t.periods == 1; }));
  EXPECT_EQ(t.messagesBeforePeriod, 3);

  // An ordinary message is still taken; the stop still ends it.
  ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), kWork));
  ASSERT_TRUE(WaitFor([&] { return t.messages == 4; }));
  EXPECT_TRUE(t.Stop(3000));
}

}  // namespace
