#include "platform/sys/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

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

}  // namespace
