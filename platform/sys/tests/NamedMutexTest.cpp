/*
 * Exercises a named mutex across threads and processes. RunHelper starts a second program that
 * opens the same name, tries the lock and reports the result as its exit code, so a test can hold
 * the mutex here and see what another process gets. The fixture gives each test its own name and
 * removes the mutex before and after it. The name tests at the end do without the fixture, as they
 * check which names are refused and how the others are spelled for the system.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/sys/Sync.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace {

using testing_support::WaitFor;

// Runs the helper process and returns its exit code (-1 when it did not end
// normally within the time-out). `output` receives what it wrote.
int RunHelper(const std::vector<std::string>& args, std::string* output = nullptr) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  std::string program = PLAT_SYS_MUTEX_HELPER;
  argv.push_back(program.data());
  // argv points into these strings, so they must stay alive and unchanged until posix_spawn
  // returns.
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  int status = 0;
  // The pipe is read only after the child has ended, so the child's output must fit in the pipe's
  // buffer; "locked\n" is 7 bytes.
  bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000);
  if (!ended) {
    ::kill(pid, SIGKILL);  // our own child, stuck: end it so the test can report
    ::waitpid(pid, &status, 0);
  }
  char buf[256];
  ssize_t n;
  std::string text;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  if (output) *output = text;
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs and neighbouring tests off each other's mutex.
    name_ = "Talvo\\PlatSysTest-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    plat::NamedMutex::Remove(name_);
  }
  void TearDown() override { plat::NamedMutex::Remove(name_); }
  std::string name_;
};

TEST_F(NamedMutexTest, HolderKeepsAnotherProcessOut) {
  plat::NamedMutex mutex(name_);
  ASSERT_TRUE(mutex.IsValid());
  ASSERT_EQ(mutex.Lock(1000), WAIT_OBJECT_0);
  EXPECT_EQ(RunHelper({name_, "try"}), 1);
  EXPECT_EQ(RunHelper({name_, "wait", "100"}), 1);
  ASSERT_TRUE(mutex.Unlock());
  EXPECT_EQ(RunHelper({name_, "try"}), 0);
  // The helper released what it took, so nothing was abandoned.
  EXPECT_EQ(mutex.Lock(0), WAIT_OBJECT_0);
  EXPECT_TRUE(mutex.Unlock());
}

TEST_F(NamedMutexTest, DeadHoldersMutexComesBackAbandoned) {
  std::string out;
  ASSERT_EQ(RunHelper({name_, "die"}, &out), 0);
  ASSERT_EQ(out, "locked\n");
  plat::NamedMutex mutex(name_);
  // WAIT_ABANDONED still hands over the lock, so it must be unlocked like any other. That unlock
  // also ends the abandoned state: the next Lock gives plain WAIT_OBJECT_0.
  ASSERT_EQ(mutex.Lock(1000), WAIT_ABANDONED);
  ASSERT_TRUE(mutex.Unlock());
  EXPECT_EQ(mutex.Lock(0), WAIT_OBJECT_0);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_EQ(RunHelper({name_, "try"}), 0);
}

TEST_F(NamedMutexTest, RecursiveForItsThreadAndSharedByNameInTheProcess) {
  plat::NamedMutex a(name_);
  plat::NamedMutex b(name_);
  ASSERT_EQ(a.Lock(0), WAIT_OBJECT_0);
  ASSERT_EQ(b.Lock(0), WAIT_OBJECT_0);  // the same mutex, same thread
  // Both start at the opposite of what is expected, so a thread that stored nothing would fail the
  // checks.
  std::atomic<DWORD> other{WAIT_FAILED};
  std::atomic<bool> otherUnlock{true};
  std::thread([&] {
    other = b.Lock(30);
    otherUnlock = a.Unlock();
  }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_FALSE(otherUnlock);
  // Two locks by this thread need two unlocks, through either object: the count goes 2, 1, 0, and
  // a third unlock is refused.
  EXPECT_TRUE(a.Unlock());
  EXPECT_EQ(RunHelper({name_, "try"}), 1);  // still held once
  EXPECT_TRUE(b.Unlock());
  EXPECT_FALSE(b.Unlock());
  EXPECT_EQ(RunHelper({name_, "try"}), 0);
}

TEST_F(NamedMutexTest, WaiterInAnotherThreadGetsItOnUnlock) {
  plat::NamedMutex mutex(name_);
  ASSERT_EQ(mutex.Lock(), WAIT_OBJECT_0);
  std::atomic<bool> started{false};
  std::atomic<DWORD> got{WAIT_FAILED};
  std::thread waiter([&] {
    started = true;
    got = mutex.Lock(10000);
    if (got == WAIT_OBJECT_0) mutex.Unlock();
  });
  // This shows only that the thread runs, not that it already waits in Lock. The result is the
  // same either way, as the mutex is free soon after.
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  ASSERT_TRUE(mutex.Unlock());
  waiter.join();
  EXPECT_EQ(got, WAIT_OBJECT_0);
}

TEST(NamedMutexNameTest, BadNamesFailClearly) {
  const std::string bad[] = {"", std::string("a\0b", 3)};
  for (const std::string& name : bad) {
    EXPECT_EQ(plat::NamedMutex::SystemName(name), "");
    plat::NamedMutex mutex(name);
    EXPECT_FALSE(mutex.IsValid());
    EXPECT_EQ(mutex.Lock(0), WAIT_FAILED);
    EXPECT_FALSE(mutex.Unlock());
    EXPECT_FALSE(plat::NamedMutex::Remove(name));
  }
}

TEST(NamedMutexNameTest, SystemNamesArePerUserSafeAndBounded) {
  const std::string prefix = "/talvo." + std::to_string(::geteuid()) + ".";
  EXPECT_EQ(plat::NamedMutex::SystemName("Abc_1-2"), prefix + "Abc_1-2");
  // Separators, dots and GBK bytes cannot leave the name's one path component.
  EXPECT_EQ(plat::NamedMutex::SystemName("Global\\../盶"), prefix + "Global%5C%2E%2E%2F%B1%5C");
  // The names differ only in their 301st character, so merely cutting them to fit would make two
  // mutexes one.
  std::string longA(300, 'x'), longB(300, 'x');
  longA += "a";
  longB += "b";
  std::string sysA = plat::NamedMutex::SystemName(longA);
  std::string sysB = plat::NamedMutex::SystemName(longB);
  EXPECT_LT(sysA.size(), 255u);
  EXPECT_NE(sysA, sysB);
  EXPECT_EQ(sysA.find('/', 1), std::string::npos);
}

}  // namespace
