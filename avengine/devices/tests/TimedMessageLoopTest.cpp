#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "avengine/devices/TimedMessageLoop.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;
using Clock = std::chrono::steady_clock;

constexpr UINT kWork = 0x0401;

// A message-driven thread with a fixed period.
class LoopThread : public mevo::CThread {
 public:
  explicit LoopThread(DWORD period) : m_period(period) {}

  std::atomic<int> messages{0};
  std::atomic<int> periods{0};
  std::atomic<bool> returned{false};
  std::mutex mutex;
  std::vector<Clock::time_point> periodTimes;

 protected:
  void Run() override {
    mevo::RunTimedMessageLoop(
        *this, m_period,
        [this](const plat::ThreadMessage& msg) {
          if (msg.message == kWork) ++messages;
        },
        [this] {
          std::lock_guard<std::mutex> lock(mutex);
          periodTimes.push_back(Clock::now());
          ++periods;
        });
    returned = true;
  }

 private:
  DWORD m_period;
};

TEST(TimedMessageLoop, PeriodicWorkOncePerPeriodWhileIdle) {
  LoopThread t(50);
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return t.periods >= 4; }));
  EXPECT_TRUE(t.Stop(3000));
  std::lock_guard<std::mutex> lock(t.mutex);
  for (size_t i = 1; i < t.periodTimes.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(t.periodTimes[i] - t.periodTimes[i - 1]);
    EXPECT_GE(gap.count(), 45) << "period " << i << " came early";
  }
}

TEST(TimedMessageLoop, MessagesFasterThanThePeriodDoNotStarveIt) {
  LoopThread t(100);
  ASSERT_TRUE(t.StartAndWait());
  // A message every half period for one second.
  const auto start = Clock::now();
  int sent = 0;
  while (Clock::now() - start < std::chrono::seconds(1)) {
    if (plat::PostThreadMessage(t.ThreadId(), kWork)) ++sent;
    plat::Sleep(50);
  }
  const int periods = t.periods;
  ASSERT_TRUE(WaitFor([&] { return t.messages == sent; }));
  EXPECT_TRUE(t.Stop(3000));
  // At least once per two periods: ten periods passed.
  EXPECT_GE(periods, 5);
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

TEST(TimedMessageLoop, StopEndsTheLoopWithinAPoll) {
  LoopThread t(10000);
  ASSERT_TRUE(t.StartAndWait());
  const auto start = Clock::now();
  EXPECT_TRUE(t.Stop(3000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 500);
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
  Clock::time_point messageAt;
  Clock::time_point periodAt;

 protected:
  void Run() override {
    if (m_timerWakes) plat::UseTimerWakes();
    mevo::RunTimedMessageLoop(
        *this, 50,
        [this](const plat::ThreadMessage& msg) {
          if (msg.message != kWork) return;
          messageAt = Clock::now();
          ++messages;
          work = true;
        },
        [this] {
          periodAt = Clock::now();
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
  WorkOnDemandThread t;
  ASSERT_TRUE(t.StartAndWait());
  // Five periods with nothing to do: no periodic work, and the loop looked
  // only once (it did not wake each period to look again).
  testing_support::PumpFor(250);
  EXPECT_EQ(t.periods, 0);
  EXPECT_EQ(t.checks, 1);

  ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), kWork));
  ASSERT_TRUE(WaitFor([&] { return t.periods == 1; }));
  // The work waited one quiet period from the message, as it does when the
  // periods run on.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(t.periodAt - t.messageAt).count(), 45);

  // Used up: idle again.
  testing_support::PumpFor(200);
  EXPECT_EQ(t.periods, 1);
  const auto start = Clock::now();
  EXPECT_TRUE(t.Stop(3000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 500);
}

TEST(TimedMessageLoop, OnTimerWakesMessagesPostedWithinAPeriodWaitForItsEnd) {
  WorkOnDemandThread t(true);
  ASSERT_TRUE(t.StartAndWait());
  testing_support::PumpFor(20);
  const auto first = Clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(plat::PostThreadMessageWithin(t.ThreadId(), kWork, 0, 0, 50));
    plat::Sleep(5);
  }
  ASSERT_TRUE(WaitFor([&] { return t.periods == 1; }));
  // All three were handled, then the work ran: one quiet period after the
  // first message was posted, on the same wake that took the messages (not
  // one more period later, counted from the wake).
  EXPECT_EQ(t.messagesBeforePeriod, 3);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(t.periodAt - first).count(), 45);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t.periodAt - t.messageAt).count(), 30);

  // An ordinary message is still taken at once; the stop still ends it.
  const auto posted = Clock::now();
  ASSERT_TRUE(plat::PostThreadMessage(t.ThreadId(), kWork));
  ASSERT_TRUE(WaitFor([&] { return t.messages == 4; }));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t.messageAt - posted).count(), 45);
  const auto start = Clock::now();
  EXPECT_TRUE(t.Stop(3000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 500);
}

}  // namespace
