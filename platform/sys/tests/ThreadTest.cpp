#include "platform/sys/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
