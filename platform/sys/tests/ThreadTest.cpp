#include "platform/sys/Thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys/Sync.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

TEST(ThreadTest, WorkerReadsItsMessagesUntilQuit) {
  std::vector<plat::ThreadMessage> seen;
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&seen] {
    plat::ThreadMessage msg;
    while (plat::GetMessage(msg, 10000) == plat::kGetMessageOk) seen.push_back(msg);
  }));
  // Posted straight after Start: the queue is there before the body runs.
  EXPECT_TRUE(worker.PostMessage(0x0401, 7, -3));
  EXPECT_TRUE(plat::PostThreadMessage(worker.Id(), 0x0402, 0, 0));
  EXPECT_TRUE(worker.PostQuit());
  ASSERT_TRUE(worker.Join(5000));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, 0x0401u);
  EXPECT_EQ(seen[0].wParam, 7u);
  EXPECT_EQ(seen[0].lParam, -3);
  EXPECT_EQ(seen[1].message, 0x0402u);
  EXPECT_FALSE(worker.Running());
  // A finished thread has no queue any more.
  EXPECT_FALSE(worker.PostMessage(0x0401));
  EXPECT_FALSE(plat::PostThreadMessage(worker.Id(), 0x0401));
}

TEST(ThreadTest, JoinIsBoundedAndNeverKills) {
  plat::Event release(true, false);
  std::atomic<bool> finished{false};
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    release.Wait(INFINITE);
    finished = true;
  }));
  EXPECT_FALSE(worker.Join(50));
  EXPECT_TRUE(worker.Running());
  EXPECT_FALSE(finished);
  release.Set();
  EXPECT_TRUE(worker.Join(5000));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(worker.Join(0));  // again: still ended
}

TEST(ThreadTest, CooperativeStop) {
  plat::Thread worker;
  std::atomic<int> rounds{0};
  ASSERT_TRUE(worker.Start([&] {
    while (!plat::CurrentThreadStopRequested()) {
      ++rounds;
      plat::Sleep(1);
    }
  }));
  ASSERT_TRUE(WaitFor([&] { return rounds > 0; }));
  EXPECT_FALSE(worker.StopRequested());
  worker.RequestStop();
  EXPECT_TRUE(worker.StopRequested());
  EXPECT_TRUE(worker.Join(5000));
  EXPECT_FALSE(plat::CurrentThreadStopRequested());  // the test's thread is no worker
}

TEST(ThreadTest, GetMessageTimesOutAndPeekDoesNotWait) {
  plat::Thread worker;
  int waited = 99;
  bool peeked = true;
  ASSERT_TRUE(worker.Start([&] {
    plat::ThreadMessage msg;
    peeked = plat::PeekMessage(msg);
    waited = plat::GetMessage(msg, 30);
  }));
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_FALSE(peeked);
  EXPECT_EQ(waited, plat::kGetMessageTimeout);
}

TEST(ThreadTest, PeekLooksWithoutTaking) {
  plat::EnsureMessageQueue();
  ASSERT_TRUE(plat::PostThreadMessage(plat::GetCurrentThreadId(), 0x0500, 1, 2));
  plat::ThreadMessage msg;
  ASSERT_TRUE(plat::PeekMessage(msg, false));
  EXPECT_EQ(msg.message, 0x0500u);
  ASSERT_TRUE(plat::PeekMessage(msg, true));
  EXPECT_FALSE(plat::PeekMessage(msg, true));
}

TEST(ThreadTest, MisuseFailsClearly) {
  plat::Thread worker;
  EXPECT_FALSE(worker.Start(nullptr));
  EXPECT_TRUE(worker.Join(0));  // nothing started
  EXPECT_FALSE(worker.PostMessage(0x0401));
  EXPECT_EQ(worker.Id(), 0u);
  EXPECT_FALSE(plat::PostThreadMessage(0, 0x0401));
  EXPECT_FALSE(plat::PostThreadMessage(0xFFFFFFF0u, 0x0401));

  plat::Event release(true, false);
  std::atomic<bool> selfJoin{true};
  ASSERT_TRUE(worker.Start([&] {
    selfJoin = worker.Join(0);  // joining itself would never end
    release.Wait(INFINITE);
  }));
  EXPECT_FALSE(worker.Start([] {}));  // one thread at a time
  release.Set();
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_FALSE(selfJoin);
  // A finished thread makes room for the next.
  std::atomic<bool> second{false};
  ASSERT_TRUE(worker.Start([&] { second = true; }));
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_TRUE(second);
}

TEST(ThreadTest, DestructorStopsAWorkerBlockedOnItsQueue) {
  std::atomic<int> result{99};
  std::atomic<bool> stopSeen{false};
  {
    plat::Thread worker;
    ASSERT_TRUE(worker.Start([&] {
      plat::ThreadMessage msg;
      result = plat::GetMessage(msg, INFINITE);
      stopSeen = plat::CurrentThreadStopRequested();
    }));
  }
  EXPECT_EQ(result, plat::kGetMessageQuit);
  EXPECT_TRUE(stopSeen);
}

TEST(ThreadTest, FullQueueRefusesFurtherPosts) {
  plat::Event release(true, false);
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&] { release.Wait(INFINITE); }));
  int accepted = 0;
  while (accepted < 20000 && worker.PostMessage(0x0401)) ++accepted;
  EXPECT_EQ(accepted, 10000);
  release.Set();
  EXPECT_TRUE(worker.Join(5000));
}

TEST(ThreadTest, ThreadIdsAreDistinctAndNonZero) {
  DWORD mine = plat::GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(plat::GetCurrentThreadId(), mine);
  DWORD other = 0;
  std::thread([&] { other = plat::GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

// A wait or a delay no test sees the end of; a wait that ends before it is
// ended by something else.
constexpr DWORD kNoTimeOut = 600000;

// A worker on timer wakes that records when each message reached it and
// how often it went to sleep meanwhile.
struct TimerWakeWorker {
  using Clock = std::chrono::steady_clock;
  struct Seen {
    UINT message;
    Clock::time_point taken;
    Clock::time_point posted;
  };

  TimerWakeWorker() {
    EXPECT_TRUE(thread.Start([this] {
      onTimer = plat::UseTimerWakes();
      ready = true;
      plat::ThreadMessage msg;
      // Far longer than any test: only posts (and the quit) end its waits.
      while (plat::GetMessage(msg, kNoTimeOut) == plat::kGetMessageOk) {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back({msg.message, Clock::now(), msg.posted});
        sleeps = usage.ru_nvcsw;
      }
    }));
    EXPECT_TRUE(WaitFor([this] { return ready.load(); }));
  }
  ~TimerWakeWorker() {
    thread.PostQuit();
    thread.Join(5000);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }

  plat::Thread thread;
  std::atomic<bool> ready{false};
  std::atomic<bool> onTimer{false};
  std::mutex mutex;
  std::vector<Seen> seen;
  long sleeps = 0;
};

TEST(ThreadTest, PostWithinLetsATimerWakeThreadSleepThatLongOnce) {
  using Clock = TimerWakeWorker::Clock;
  TimerWakeWorker worker;
  ASSERT_TRUE(worker.onTimer);
  // A first message gives the count of sleeps so far; then it falls asleep
  // on its queue.
  ASSERT_TRUE(plat::PostThreadMessage(worker.thread.Id(), 0x0400, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return worker.Count() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  long sleepsBefore = 0;
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    sleepsBefore = worker.sleeps;
  }
  for (UINT i = 0; i < 5; ++i) {
    EXPECT_TRUE(plat::PostThreadMessageWithin(worker.thread.Id(), 0x0401 + i, 0, 0, 500));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WaitFor([&] { return worker.Count() == 6; }));
  std::lock_guard<std::mutex> lock(worker.mutex);
  const Clock::time_point lastPosted = worker.seen[5].posted;
  for (UINT i = 0; i < 5; ++i) {
    const TimerWakeWorker::Seen& seen = worker.seen[i + 1];
    EXPECT_EQ(seen.message, 0x0401 + i);
    // None was taken on its own post: all five were taken on one wake after
    // the last of them was posted.
    EXPECT_LT(seen.posted, seen.taken);
    EXPECT_GE(seen.taken, lastPosted) << "message " << i;
  }
  // One sleep for all five (and at most a spare one), not one per message.
  EXPECT_LE(worker.sleeps - sleepsBefore, 2);
}

TEST(ThreadTest, OrdinaryPostWakesATimerWakeThreadAtOnce) {
  TimerWakeWorker worker;
  ASSERT_TRUE(worker.onTimer);
  // The first one's time is never up while the test runs, so only the
  // ordinary post's wake can bring both, in order.
  ASSERT_TRUE(plat::PostThreadMessageWithin(worker.thread.Id(), 0x0401, 0, 0, kNoTimeOut));
  ASSERT_TRUE(plat::PostThreadMessage(worker.thread.Id(), 0x0402, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return worker.Count() == 2; }));
  std::lock_guard<std::mutex> lock(worker.mutex);
  EXPECT_EQ(worker.seen[0].message, 0x0401u);
  EXPECT_EQ(worker.seen[1].message, 0x0402u);
}

TEST(ThreadTest, PostWithinWakesAnyOtherThreadAtOnce) {
  std::atomic<bool> got{false};
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    plat::ThreadMessage msg;
    if (plat::GetMessage(msg, kNoTimeOut) == plat::kGetMessageOk) got = msg.message == 0x0401;
  }));
  // Neither the worker's wait nor the message's time ends while the test
  // runs: the post itself must wake it.
  ASSERT_TRUE(plat::PostThreadMessageWithin(worker.Id(), 0x0401, 0, 0, kNoTimeOut));
  ASSERT_TRUE(WaitFor([&] { return got.load(); }));
  EXPECT_TRUE(worker.Join(5000));
}

TEST(ThreadTest, TimerWakeThreadStillTimesOutAndPeeks) {
  std::atomic<int> result{99};
  std::atomic<bool> peeked{true};
  std::atomic<bool> waiting{false};
  std::atomic<int> later{99};
  std::atomic<UINT> laterMessage{0};
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    ASSERT_TRUE(plat::UseTimerWakes());
    plat::ThreadMessage msg;
    peeked = plat::PeekMessage(msg, true);
    result = plat::GetMessage(msg, 50);
    // A long wait on the timer is ended by a message, not by a time-out.
    waiting = true;
    later = plat::GetMessage(msg, kNoTimeOut);
    laterMessage = msg.message;
  }));
  ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
  ASSERT_TRUE(plat::PostThreadMessageWithin(worker.Id(), 0x0405, 0, 0, 20));
  ASSERT_TRUE(worker.Join(15000));
  EXPECT_FALSE(peeked);
  EXPECT_EQ(result, plat::kGetMessageTimeout);
  EXPECT_EQ(later, plat::kGetMessageOk);
  EXPECT_EQ(laterMessage.load(), 0x0405u);
}

}  // namespace
