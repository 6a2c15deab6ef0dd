/*
 * Checks the Windows-style locks, events and semaphores of plat for ownership, recursion,
 * time-outs and wake-ups. Ownership belongs to a thread, so refusals are provoked through
 * OnOtherThread, which runs a call elsewhere and hands back its result. Waiting threads get a long
 * limit and are joined before their results are read, so the tests do not depend on which side
 * runs first.
 */
#include "platform/sys/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

// Runs `f` on another thread and returns its result.
template <class F>
auto OnOtherThread(F f) {
  // The join comes before the return, so capturing by reference is sound and the result is
  // complete when read.
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

TEST(SyncTest, CriticalSectionIsRecursiveAndOwned) {
  plat::CriticalSection cs;
  EXPECT_FALSE(cs.Unlock());  // not held: refused, nothing breaks
  cs.Lock();
  EXPECT_TRUE(cs.TryLock());
  EXPECT_TRUE(cs.HeldByCurrentThread());
  EXPECT_FALSE(OnOtherThread([&] { return cs.TryLock(); }));
  EXPECT_FALSE(OnOtherThread([&] { return cs.Unlock(); }));
  EXPECT_TRUE(cs.Unlock());
  // Locked twice and unlocked once, so other threads are still kept out; only the second Unlock
  // frees it.
  EXPECT_FALSE(OnOtherThread([&] { return cs.TryLock(); }));  // still held once
  EXPECT_TRUE(cs.Unlock());
  EXPECT_FALSE(cs.HeldByCurrentThread());
  EXPECT_TRUE(OnOtherThread([&] { return cs.TryLock() && cs.Unlock(); }));
}

TEST(SyncTest, CriticalSectionExcludesOtherThreads) {
  plat::CriticalSection cs;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        plat::ScopedLock<plat::CriticalSection> outer(cs);
        // Taking the lock again in the same thread would deadlock here if it were not recursive.
        // `counter` is a plain int, so a lost update would leave it below 40000.
        plat::ScopedLock<plat::CriticalSection> inner(cs);
        ++counter;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 40000);
}

TEST(SyncTest, EventWaitsTimeOut) {
  // The first argument chooses manual reset, the second whether the event starts out set.
  plat::Event autoEvent(false, false);
  plat::Event manualEvent(true, false);
  EXPECT_EQ(autoEvent.Wait(0), WAIT_TIMEOUT);
  EXPECT_EQ(autoEvent.Wait(30), WAIT_TIMEOUT);
  EXPECT_EQ(manualEvent.Wait(30), WAIT_TIMEOUT);
}

TEST(SyncTest, AutoResetEventReleasesOneWaitPerSet) {
  plat::Event ev(false, true);
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);  // cleared by the wait
  ev.Set();
  ev.Set();  // does not count
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

TEST(SyncTest, ManualResetEventReleasesEveryWaiterUntilReset) {
  plat::Event ev(true, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(10000) == WAIT_OBJECT_0) ++woken;
    });
  // May run before some waiters have begun to wait; the event stays set until Reset, so late ones
  // pass too.
  ev.Set();
  for (auto& th : waiters) th.join();
  EXPECT_EQ(woken, 3);
  EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
  ev.Reset();
  EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

TEST(SyncTest, EventSetWakesABlockedWaiter) {
  plat::Event ev(false, false);
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = ev.Wait(INFINITE); });
  // If this comes before the wait, the event remembers it and the wait returns at once.
  ev.Set();
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(SyncTest, TimedMutexLockGivesUpAfterItsTime) {
  plat::TimedMutex m;
  ASSERT_TRUE(m.Lock(0));
  ASSERT_TRUE(m.Lock(100));  // recursive
  EXPECT_FALSE(OnOtherThread([&] { return m.Lock(30); }));
  EXPECT_FALSE(OnOtherThread([&] { return m.Unlock(); }));
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(OnOtherThread([&] { return m.Lock(0); }));
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(m.Unlock());
  EXPECT_TRUE(OnOtherThread([&] { return m.Lock(0) && m.Unlock(); }));
}

TEST(SyncTest, TimedMutexWaiterGetsItWhenReleased) {
  plat::TimedMutex m;
  ASSERT_TRUE(m.Lock());
  std::atomic<bool> started{false}, got{false};
  std::thread waiter([&] {
    started = true;
    got = m.Lock(10000);
    if (got) m.Unlock();
  });
  // Shows only that the thread is running; it may reach Lock before or after the Unlock below, and
  // must get the mutex either way.
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  EXPECT_TRUE(m.Unlock());
  waiter.join();
  EXPECT_TRUE(got);
}

TEST(SyncTest, SemaphoreCountsAndTimesOut) {
  plat::Semaphore sem(1, 3);
  ASSERT_TRUE(sem.IsValid());
  EXPECT_EQ(sem.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(sem.Wait(30), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(sem.Release(2, &previous));
  EXPECT_EQ(previous, 0);
  // The count is 2 and the maximum 3, so adding 2 would make 4. The release is refused whole:
  // Count below still gives 2, not 3.
  EXPECT_FALSE(sem.Release(2));  // would pass the maximum
  EXPECT_FALSE(sem.Release(0));
  EXPECT_FALSE(sem.Release(-1));
  EXPECT_EQ(sem.Count(), 2);
  EXPECT_EQ(sem.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(sem.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(sem.Wait(0), WAIT_TIMEOUT);
}

TEST(SyncTest, SemaphoreReleaseWakesWaiters) {
  plat::Semaphore sem(0, 10);
  std::atomic<int> got{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (sem.Wait(10000) == WAIT_OBJECT_0) ++got;
    });
  EXPECT_TRUE(sem.Release(3));
  for (auto& th : waiters) th.join();
  EXPECT_EQ(got, 3);
  EXPECT_EQ(sem.Count(), 0);
}

TEST(SyncTest, SemaphoreWithBadLimitsFailsEveryCall) {
  struct Case {
    // The maximum must be above 0 and the initial count between 0 and the maximum: {6, 5} starts
    // too high, {0, 0} could never let anyone in.
    LONG initial, maximum;
  } cases[] = {{0, 0}, {-1, 5}, {6, 5}, {0, -3}};
  for (const Case& c : cases) {
    plat::Semaphore sem(c.initial, c.maximum);
    EXPECT_FALSE(sem.IsValid());
    EXPECT_EQ(sem.Wait(0), WAIT_FAILED);
    EXPECT_FALSE(sem.Release(1));
  }
}

}  // namespace
