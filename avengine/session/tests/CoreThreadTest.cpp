/*
 * Runs real threads through the thread handle and the start record, using a worker whose body
 * either obeys the stop flag or ignores it. The worker publishes its argument and a running mark
 * through atomics, and the tests wait for that mark before they check or stop it. The destroyed
 * flag lives in the test, outside the worker, so it can still be read after the object is gone.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "avengine/session/CoreThread.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

class Worker : public mevo::CoreThreadHandle {
 public:
  explicit Worker(bool obeys, std::atomic<bool>* destroyed = nullptr) : m_obeys(obeys), m_destroyed(destroyed) {}
  ~Worker() override {
    release = true;  // lets a disobedient body end, so the base can reap it
    // The body reads members of this class, so the thread has to end here; the base destructor
    // runs after those members are destroyed.
    Stop(INFINITE);
    if (m_destroyed) *m_destroyed = true;
  }
  void Run(void* argument) override {
    seen = argument;
    // Set after seen, so a test that has waited for running reads the argument and not the initial
    // null.
    running = true;
    while (m_obeys ? !StopRequested() : !release.load()) {
      ++passes;
      plat::Sleep(1);
    }
  }

  std::atomic<void*> seen{nullptr};
  std::atomic<bool> running{false};
  std::atomic<bool> release{false};
  std::atomic<int> passes{0};

 private:
  bool m_obeys;
  std::atomic<bool>* m_destroyed;
};

TEST(CoreThreadHandle, RunsWithItsArgumentAndStopsOnTheFlag) {
  std::atomic<bool> destroyed{false};
  auto* w = new Worker(true, &destroyed);
  int arg = 0;
  ASSERT_TRUE(w->Start(&arg));
  EXPECT_FALSE(w->Start(&arg)) << "one thread per object";
  ASSERT_TRUE(WaitFor([&] { return w->running.load(); }));
  EXPECT_EQ(w->seen.load(), &arg);
  EXPECT_TRUE(mevo::StopAndDelete(w));
  EXPECT_EQ(w, nullptr);
  EXPECT_TRUE(destroyed);
}

TEST(CoreThreadHandle, ThreadThatDoesNotEndIsLeftAliveNotFreed) {
  std::atomic<bool> destroyed{false};
  auto* w = new Worker(false, &destroyed);
  ASSERT_TRUE(w->Start(nullptr));
  ASSERT_TRUE(WaitFor([&] { return w->running.load(); }));
  // StopAndDelete nulls the pointer it is given even when it fails, so a copy is needed to reach
  // the object later.
  Worker* keep = w;
  EXPECT_FALSE(mevo::StopAndDelete(w, 30));
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(destroyed) << "still runs on its object";
  EXPECT_TRUE(keep->IsAlive());
  const int before = keep->passes;
  EXPECT_TRUE(WaitFor([&] { return keep->passes > before; })) << "and keeps running";
  // Once it gives up on its own, the owner can free it.
  keep->release = true;
  ASSERT_TRUE(WaitFor([&] { return !keep->IsAlive(); }));
  delete keep;
  EXPECT_TRUE(destroyed);
}

std::atomic<int> g_plainRuns{0};
void Plain() { ++g_plainRuns; }
void WithArgument(void* p) { static_cast<std::atomic<int>*>(p)->store(42); }

TEST(CoreThreadHandle, StartRecordPicksHandleThenPlainThenFunction) {
  {
    std::atomic<int> value{0};
    plat::Thread t;
    mevo::ThreadStartRecord r;
    r.function = WithArgument;
    r.argument = &value;
    ASSERT_TRUE(mevo::StartThreadRecord(t, r));
    ASSERT_TRUE(t.Join(5000));
    EXPECT_EQ(value.load(), 42);
  }
  {
    std::atomic<int> value{0};
    plat::Thread t;
    mevo::ThreadStartRecord r;
    r.plain = Plain;
    r.function = WithArgument;
    r.argument = &value;
    // The counter is global and is not reset, so the check compares with the count from before.
    const int before = g_plainRuns;
    ASSERT_TRUE(mevo::StartThreadRecord(t, r));
    ASSERT_TRUE(t.Join(5000));
    EXPECT_EQ(g_plainRuns, before + 1);
    EXPECT_EQ(value.load(), 0) << "the function is not called when a plain one is set";
  }
}

}  // namespace
