#include "platform/sys/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "testing/common/WaitFor.h"

namespace {

bool Holds(const std::vector<int>& ids, int pid) { return std::find(ids.begin(), ids.end(), pid) != ids.end(); }

TEST(ProcessTest, ExitCodesAndArgumentsArriveAsGiven) {
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", "exit 3"}, &pid));
  int code = -1;
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 3);

  // An argument with blanks, quotes and a semicolon stays one argument and runs nothing.
  char path[] = "/tmp/process-test-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$2\" > \"$0\"", path, "a b\"; exit 7", "/D=x y/"}, &pid));
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "a b\"; exit 7|/D=x y/");
  std::remove(path);

  EXPECT_FALSE(plat::StartProcess("/nonexistent/program", {}, &pid));
  EXPECT_FALSE(plat::WaitForProcess(::getpid(), &code));
}

TEST(ProcessTest, RunningProcessesAreFoundByTheirProgramName) {
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sleep", {"30"}, &pid));
  EXPECT_TRUE(Holds(plat::ProcessIdsByName("sleep"), pid));
  EXPECT_TRUE(Holds(plat::ProcessIdsByName("SLEEP.EXE"), pid));
  EXPECT_FALSE(Holds(plat::ProcessIdsByName("sleeper"), pid));
  EXPECT_TRUE(plat::ProcessIdsByName("").empty());
  ::kill(pid, SIGKILL);
  int code = 0;
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(Holds(plat::ProcessIdsByName("sleep"), pid));
}

TEST(ProcessTest, AnEndedProgramNotYetCollectedIsNotListed) {
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sleep", {"30"}, &pid));
  ASSERT_TRUE(Holds(plat::ProcessIdsByName("sleep"), pid));
  ::kill(pid, SIGKILL);
  // Ended, still uncollected by its parent (this test) until the wait below.
  const auto ended = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
  ASSERT_TRUE(testing_support::WaitFor(ended, 5000));
  EXPECT_FALSE(Holds(plat::ProcessIdsByName("sleep"), pid));
  int code = 0;
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
}

}  // namespace

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ScratchFolder() {
  char dir[] = "/tmp/process-start-XXXXXX";
  return ::mkdtemp(dir) ? dir : "";
}

TEST(ProcessTest, FolderAndExtraEnvironmentReachTheChildButNotItsCommandLine) {
  const std::string dir = ScratchFolder();
  ASSERT_FALSE(dir.empty());
  ::setenv("PROCESS_TEST_KEPT", "kept", 1);
  ::setenv("PROCESS_TEST_REPLACED", "old", 1);
  plat::ProcessStart how;
  how.folder = dir;
  how.environment = {"PROCESS_TEST_REPLACED=new value", "PROCESS_TEST_SECRET=<MSG><PWD>x</PWD></MSG>"};
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess(
      "/bin/sh",
      {"-c", "printf '%s|%s|%s|%s' \"$PWD\" \"$PROCESS_TEST_KEPT\" \"$PROCESS_TEST_REPLACED\" "
             "\"$PROCESS_TEST_SECRET\" > out; tr '\\0' ' ' < /proc/$$/cmdline > cmdline"},
      how, &pid));
  int code = -1;
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(dir + "/out"), dir + "|kept|new value|<MSG><PWD>x</PWD></MSG>");
  EXPECT_EQ(ReadAll(dir + "/cmdline").find("PWD>"), std::string::npos);
  ::unsetenv("PROCESS_TEST_KEPT");
  ::unsetenv("PROCESS_TEST_REPLACED");
  std::remove((dir + "/out").c_str());
  std::remove((dir + "/cmdline").c_str());
  ::rmdir(dir.c_str());
}

TEST(ProcessTest, ASuspendedProcessRunsNothingUntilResumed) {
  const std::string dir = ScratchFolder();
  ASSERT_FALSE(dir.empty());
  plat::ProcessStart how;
  how.folder = dir;
  how.suspended = true;
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", "echo ran > out; exit 5"}, how, &pid));
  // Stopped before its program: it has not even become the shell yet.
  int code = 0;
  ASSERT_TRUE(plat::GetProcessExitCode(pid, &code));
  EXPECT_EQ(code, 259);
  EXPECT_EQ(::access((dir + "/out").c_str(), F_OK), -1);
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string statLine;
  std::getline(stat, statLine);
  EXPECT_NE(statLine.find(") T "), std::string::npos) << statLine;

  ASSERT_TRUE(plat::ResumeProcess(pid));
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ReadAll(dir + "/out"), "ran\n");
  EXPECT_FALSE(plat::ResumeProcess(pid));
  // A program that cannot run is refused at the start.
  EXPECT_FALSE(plat::StartProcess("/nonexistent/program", {}, how, &pid));
  std::remove((dir + "/out").c_str());
  ::rmdir(dir.c_str());
}

TEST(ProcessTest, TerminateEndsAChildAndTheExitCodeStaysReadable) {
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sleep", {"30"}, &pid));
  int code = 0;
  ASSERT_TRUE(plat::GetProcessExitCode(pid, &code));
  EXPECT_EQ(code, 259);
  ASSERT_TRUE(plat::TerminateProcess(pid));
  // The exit code appears once the kernel has ended it.
  ASSERT_TRUE(testing_support::WaitFor([&] { return plat::GetProcessExitCode(pid, &code) && code != 259; }));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(plat::TerminateProcess(pid));
  ASSERT_TRUE(plat::GetProcessExitCode(pid, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(plat::GetProcessExitCode(::getpid(), &code));
  EXPECT_FALSE(plat::TerminateProcess(::getpid()));
}

// Still in the process table, zombie or not.
bool Exists(int pid) { return ::kill(pid, 0) == 0; }

TEST(ProcessTest, EndingAsksFirstAndKillsWhatStaysAndNothingStaysAZombie) {
  using testing_support::WaitFor;
  struct Case {
    const char* name;
    const char* script;
    int grace;
    int code;
  };
  const Case cases[] = {
      {"ends when asked", "trap 'exit 0' TERM; : > \"$0\"; while :; do sleep 0.05; done", 10000, 0},
      {"ignores the request", "trap '' TERM; : > \"$0\"; while :; do sleep 0.05; done", 200, 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char ready[] = "/tmp/process-end-XXXXXX";
    const int fd = ::mkstemp(ready);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::remove(ready);
    int pid = 0;
    ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", c.script, ready}, &pid));
    // The shell must have set its trap before it is asked.
    ASSERT_TRUE(WaitFor([&] { return ::access(ready, F_OK) == 0; }));
    std::remove(ready);
    ASSERT_TRUE(plat::EndProcess(pid, c.grace));
    int code = -1;
    ASSERT_TRUE(WaitFor([&] { return plat::GetProcessExitCode(pid, &code) && code != 259; }));
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(WaitFor([&] { return !Exists(pid); })) << "reaped";
    EXPECT_FALSE(plat::EndProcess(pid, 0)) << "ended already";
  }
  // A child that ends by itself is reaped without anyone waiting.
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", "exit 6"}, &pid));
  ASSERT_TRUE(plat::ReapWhenEnded(pid));
  EXPECT_TRUE(WaitFor([&] { return !Exists(pid); })) << "no zombie";
  int code = -1;
  ASSERT_TRUE(plat::GetProcessExitCode(pid, &code));
  EXPECT_EQ(code, 6);
  EXPECT_FALSE(plat::ReapWhenEnded(::getpid())) << "not a child";
}

}  // namespace
