/*
 * Exercises the lock from two threads: a holder that entered twice must unlock twice before
 * another thread gets in, and the scoped holder must give back what it took.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "avengine/devices/SectionLock.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

TEST(CSectionLock, SecondThreadWaitsUntilBothUnlocks) {
  mevo::CSectionLock lock;
  lock.Lock();
  lock.Lock();  // the holder enters again without blocking
  std::atomic<bool> taken{false};
  std::thread other([&] {
    mevo::CSectionAutoLock hold(lock);
    taken = true;
  });
  lock.Unlock();
  testing_support::PumpFor(50);
  EXPECT_FALSE(taken) << "taken while the holder still held it once";
  lock.Unlock();
  EXPECT_TRUE(WaitFor([&] { return taken.load(); }));
  other.join();
}

TEST(CSectionAutoLock, HoldsABareSectionForItsScope) {
  plat::CriticalSection section;
  {
    mevo::CSectionAutoLock outer(section);
    mevo::CSectionAutoLock inner(section);
    EXPECT_TRUE(section.HeldByCurrentThread());
  }
  EXPECT_FALSE(section.HeldByCurrentThread());
  std::atomic<bool> got{false};
  // Tried from another thread, since a thread still holding the section could simply enter it
  // again; the join makes the result final before it is read.
  std::thread([&] { got = section.TryLock() && section.Unlock(); }).join();
  EXPECT_TRUE(got);
}

}  // namespace
