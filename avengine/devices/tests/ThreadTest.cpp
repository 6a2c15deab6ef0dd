#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "avengine/devices/Thread.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A stop given ten minutes ends within a condition wait's bound, on another
// thread: one that waited for its time-out, or polled on without seeing the
// thread end, fails the wait rather than the machine's pace. The result of
// Stop, or -1 when it did not return.
int StopWithinAWait(mevo::CThread& t) {
  auto result = std::make_shared<std::atomic<int>>(-1);
  std::thread stopper([&t, result] { *result = t.Stop(600000) ? 1 : 0; });
  if (!WaitFor([&] { return result->load() != -1; })) {
    stopper.detach();  // the test fails and leaves the stop behind
    return -1;
  }
  stopper.join();
  return result->load();
}

// A thread whose body is given by the test.
class TestThread : public mevo::CThread {
 public:
  explicit TestThread(std::function<void(TestThread&)> body, int priority = mevo::kThreadPriorityNormal,
                      std::atomic<bool>* destroyed = nullptr)
      : CThread(priority), m_body(std::move(body)), m_destroyed(destroyed) {}
  ~TestThread() override {
    if (m_destroyed) *m_destroyed = true;
  }

  std::atomic<int> initSawRunning{-1};
  std::atomic<int> passes{0};
  int exitCode = 0;

 protected:
  void OnInit() override { initSawRunning = IsRunning() ? 1 : 0; }
  void Run() override { m_body(*this); }
  int OnExit() override { return exitCode; }

 private:
  std::function<void(TestThread&)> m_body;
  std::atomic<bool>* m_destroyed;
};

void PollRunning(TestThread& t) {
  while (t.IsRunning()) {
    ++t.passes;
    plat::Sleep(1);
  }
}

void MessageLoop(TestThread&) {
  plat::ThreadMessage msg;
  while (plat::GetMessage(msg, INFINITE) != plat::kGetMessageQuit) {
  }
}

TEST(CThread, StartAndWaitReturnsWithTheRunningFlagSet) {
  for (int priority : {mevo::kThreadPriorityNormal, mevo::kThreadPriorityHighest}) {
    TestThread t(PollRunning, priority);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.ThreadId(), 0u);
    ASSERT_TRUE(t.StartAndWait());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_NE(t.ThreadId(), 0u);
    ASSERT_TRUE(WaitFor([&] { return t.initSawRunning.load() != -1; }));
    EXPECT_EQ(t.initSawRunning.load(), 1);
    EXPECT_TRUE(t.Stop(3000));
  }
}

TEST(CThread, StartAgainCreatesNothing) {
  TestThread t(PollRunning);
  ASSERT_TRUE(t.Start());
  const DWORD id = t.ThreadId();
  EXPECT_TRUE(t.Start());
  EXPECT_EQ(t.ThreadId(), id);
  EXPECT_TRUE(t.Stop(3000));
}

TEST(CThread, StopRightAfterStartIsNotLost) {
  // The stop may come before the new thread has run a single instruction.
  for (int i = 0; i < 20; ++i) {
    TestThread t(PollRunning);
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.Stop(3000)) << "round " << i;
  }
}

TEST(CThread, StopOnAnEndedThreadReturnsAtOnce) {
  TestThread t([](TestThread&) {});
  t.exitCode = 7;
  ASSERT_TRUE(t.StartAndWait());
  ASSERT_TRUE(WaitFor([&] { return !t.IsAlive(); }));
  EXPECT_EQ(StopWithinAWait(t), 1);  // no polling, no time-out
  EXPECT_EQ(t.ExitCode(), 7);
  EXPECT_FALSE(t.IsAbandoned());
  // A thread never started stops at once too.
  TestThread idle(PollRunning);
  EXPECT_TRUE(idle.Stop(3000));
}

TEST(CThread, BothKindsOfRunLoopEndWithinOnePoll) {
  struct Case {
    const char* name;
    void (*body)(TestThread&);
  } cases[] = {{"polls IsRunning", PollRunning}, {"reads its queue", MessageLoop}};
  for (const Case& c : cases) {
    TestThread t(c.body);
    ASSERT_TRUE(t.StartAndWait()) << c.name;
    EXPECT_EQ(StopWithinAWait(t), 1) << c.name;
    EXPECT_FALSE(t.IsAlive()) << c.name;
    EXPECT_FALSE(t.IsRunning()) << c.name;
  }
}

TEST(CThread, ThreadThatIgnoresStopIsAbandonedNotFreed) {
  std::atomic<bool> release{false};
  std::atomic<bool> destroyed{false};
  auto* t = new TestThread(
      [&release](TestThread& self) {
        while (!release) plat::Sleep(1);
        // Touches its object after its owner gave up on it.
        for (int i = 0; i < 100; ++i) ++self.passes;
      },
      mevo::kThreadPriorityNormal, &destroyed);
  ASSERT_TRUE(t->StartAndWait());
  TestThread* alive = t;
  mevo::CThread* owner = t;
  // It gives up once its time-out has passed (no sooner: a lower bound the
  // machine's pace cannot break), and does give up.
  const auto start = Clock::now();
  std::atomic<int> result{-1};
  std::thread stopper([&] { result = mevo::StopAndDelete(owner, 100) ? 1 : 0; });
  const bool gaveUp = WaitFor([&] { return result.load() != -1; });
  const long long took = MsSince(start);
  if (!gaveUp) release = true;
  stopper.join();
  ASSERT_TRUE(gaveUp);
  EXPECT_EQ(result.load(), 0);
  EXPECT_GE(took, 90);
  EXPECT_EQ(owner, nullptr);
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(alive->IsAbandoned());
  EXPECT_FALSE(alive->Stop(100));  // stays abandoned, returns at once

  release = true;
  ASSERT_TRUE(WaitFor([&] { return !alive->IsAlive(); }));
  EXPECT_EQ(alive->passes.load(), 100);
  delete alive;  // the test, not the owner, knows it has ended now
}

TEST(CThread, ShortTimeOutsCountAsTenMilliseconds) {
  std::atomic<bool> release{false};
  auto* t = new TestThread([&release](TestThread&) {
    while (!release) plat::Sleep(1);
  });
  ASSERT_TRUE(t->StartAndWait());
  EXPECT_FALSE(t->Stop(0));  // would never give up with zero polls
  EXPECT_TRUE(t->IsAbandoned());
  release = true;
  ASSERT_TRUE(WaitFor([&] { return !t->IsAlive(); }));
  delete t;
}

TEST(CThread, StopFromItsOwnThreadDoesNotWaitForItself) {
  std::atomic<int> result{-1};
  TestThread t([&result](TestThread& self) { result = self.Stop(600000) ? 1 : 0; });
  ASSERT_TRUE(t.StartAndWait());
  // Waiting for itself, it would end only after its ten minutes, if ever.
  ASSERT_TRUE(WaitFor([&] { return !t.IsAlive(); }));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(t.IsAbandoned());
  EXPECT_FALSE(t.IsRunning());
  EXPECT_TRUE(t.Stop(3000));
}

TEST(CThread, StopAndDeleteFreesAnEndedThread) {
  std::atomic<bool> destroyed{false};
  TestThread* t = new TestThread(MessageLoop, mevo::kThreadPriorityNormal, &destroyed);
  ASSERT_TRUE(t->StartAndWait());
  EXPECT_TRUE(mevo::StopAndDelete(t));
  EXPECT_EQ(t, nullptr);
  EXPECT_TRUE(destroyed);
  TestThread* none = nullptr;
  EXPECT_TRUE(mevo::StopAndDelete(none));
}

TEST(CThread, SuspendIsNotSupported) {
  TestThread t(PollRunning);
  EXPECT_FALSE(t.Suspend());
  ASSERT_TRUE(t.StartAndWait());
  EXPECT_FALSE(t.Suspend());
  EXPECT_TRUE(t.IsRunning());
  EXPECT_TRUE(t.Start());
  EXPECT_TRUE(t.Stop(3000));
}

}  // namespace
