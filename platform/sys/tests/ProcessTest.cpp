/*
 * Drives the plat process calls against real children, mostly /bin/sh and /bin/sleep, and judges
 * them by exit codes, by files the children write and by what the kernel shows of them. A test
 * starts a child, keeps its pid, and has it collected by WaitForProcess, by waitpid or by the
 * library's own reaping. Changes in another process arrive at no fixed moment, so they are polled
 * for with WaitFor before anything that depends on them is checked. Scratch files and folders get
 * unique names under /tmp, so parallel runs do not meet.
 */
#include "platform/sys/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/common/WaitFor.h"

namespace {

// Asks for one pid instead of comparing whole lists, because unrelated processes of the same name
// may be running on the machine.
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
  // With sh -c the first argument after the script becomes $0, so the script writes to `path` and
  // prints $1 and $2. If the quote in the argument were ever interpreted, its `exit 7` could run
  // and the code would no longer be 0.
  ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$2\" > \"$0\"", path, "a b\"; exit 7", "/D=x y/"}, &pid));
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  EXPECT_EQ(code, 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "a b\"; exit 7|/D=x y/");
  std::remove(path);

  EXPECT_FALSE(plat::StartProcess("/nonexistent/program", {}, &pid));
  // The test's own pid is not a child of it, so the wait is refused instead of blocking.
  EXPECT_FALSE(plat::WaitForProcess(::getpid(), &code));
}

TEST(ProcessTest, RunningProcessesAreFoundByTheirProgramName) {
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sleep", {"30"}, &pid));
  EXPECT_TRUE(Holds(plat::ProcessIdsByName("sleep"), pid));
  // The lookup ignores case and an .exe ending, yet compares the whole name: "sleeper" below does
  // not find "sleep".
  EXPECT_TRUE(Holds(plat::ProcessIdsByName("SLEEP.EXE"), pid));
  EXPECT_FALSE(Holds(plat::ProcessIdsByName("sleeper"), pid));
  EXPECT_TRUE(plat::ProcessIdsByName("").empty());
  ::kill(pid, SIGKILL);
  int code = 0;
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
  // Death by a signal is reported the way shells do it, as 128 plus the signal number: SIGKILL is
  // 9, so 137.
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(Holds(plat::ProcessIdsByName("sleep"), pid));
}

// A copy of the system's sleep program at `path`, runnable by every user.
bool CopySleep(const std::string& path) {
  std::ifstream in("/bin/sleep", std::ios::binary);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  // Closed before the check so that a failed flush shows in the stream's state, and because Linux
  // refuses to execute a file still open for writing.
  out.close();
  return static_cast<bool>(out) && ::chmod(path.c_str(), 0755) == 0;
}

// `program` started as the user nobody; 0 when this process may not do that.
int StartAsNobody(const std::string& program) {
  if (::geteuid() != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user id has left root, the process may no longer change its
    // groups. Setting the real, effective and saved ids together leaves no way back to root.
    if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
      char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
      ::execv(program.c_str(), argv);
    }
    ::_exit(127);
  }
  // A failed fork (-1) also becomes 0, so the caller has a single test for "no such process".
  return pid > 0 ? pid : 0;
}

TEST(ProcessTest, AProgramsInstancesAreThisUsersProcessesOfThatVeryFile) {
  char folder[] = "/tmp/process-program-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  // mkdtemp creates the folder with mode 0700; without this the user nobody could not reach the
  // program inside it.
  ASSERT_EQ(::chmod(folder, 0755), 0);
  const std::string root = folder;
  ASSERT_EQ(::mkdir((root + "/install").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/elsewhere").c_str(), 0755), 0);
  const std::string own = root + "/install/Talvo";
  const std::string other = root + "/elsewhere/Talvo";
  ASSERT_TRUE(CopySleep(own));
  ASSERT_TRUE(CopySleep(other));
  EXPECT_TRUE(plat::ProcessIdsOfProgram(own).empty());
  EXPECT_TRUE(plat::ProcessIdsOfProgram(root + "/install/missing").empty());

  // The same name elsewhere: found by its name, not as the installation's.
  int foreign = 0;
  ASSERT_TRUE(plat::StartProcess(other, {"30"}, &foreign));
  ASSERT_TRUE(testing_support::WaitFor([&] { return Holds(plat::ProcessIdsByName("Talvo"), foreign); }, 5000));
  EXPECT_FALSE(Holds(plat::ProcessIdsOfProgram(own), foreign));
  EXPECT_TRUE(Holds(plat::ProcessIdsOfProgram(other), foreign));

  // Another user's instance of the very file is not ours.
  const int nobody = StartAsNobody(own);
  if (nobody > 0) {
    // Until execv takes effect the forked child still is the test program. Waiting for the new
    // name keeps the check below from passing merely because the child had not got there yet.
    ASSERT_TRUE(testing_support::WaitFor([&] { return Holds(plat::ProcessIdsByName("Talvo"), nobody); }, 5000));
    EXPECT_FALSE(Holds(plat::ProcessIdsOfProgram(own), nobody));
  }

  // Our own, through another spelling of the path, and still after its file
  // was replaced by a new one.
  int mine = 0;
  ASSERT_TRUE(plat::StartProcess(own, {"30"}, &mine));
  ASSERT_TRUE(testing_support::WaitFor([&] { return Holds(plat::ProcessIdsOfProgram(own), mine); }, 5000));
  EXPECT_TRUE(Holds(plat::ProcessIdsOfProgram(root + "/elsewhere/../install/Talvo"), mine));
  // Three processes named Talvo may be running here: the copy elsewhere, nobody's instance and
  // ours. Just ours counts.
  EXPECT_EQ(plat::ProcessIdsOfProgram(own).size(), 1u);
  // The new copy is written beside the old one and renamed over it, since a running program's file
  // cannot be opened for writing. The process keeps the old, now nameless file, whose /proc link
  // Linux marks as deleted, so comparing with the file now at the path would miss it.
  ASSERT_TRUE(CopySleep(own + ".new"));
  ASSERT_EQ(::rename((own + ".new").c_str(), own.c_str()), 0);
  EXPECT_TRUE(Holds(plat::ProcessIdsOfProgram(own), mine));

  for (int pid : {foreign, mine}) {
    ::kill(pid, SIGKILL);
    int code = 0;
    EXPECT_TRUE(plat::WaitForProcess(pid, &code));
  }
  // Forked by the test itself and not through StartProcess, so it is collected with a plain
  // waitpid.
  if (nobody > 0) {
    ::kill(nobody, SIGKILL);
    ::waitpid(nobody, nullptr, 0);
  }
  EXPECT_TRUE(plat::ProcessIdsOfProgram(own).empty());
  for (const std::string& f : {own, other}) std::remove(f.c_str());
  ::rmdir((root + "/install").c_str());
  ::rmdir((root + "/elsewhere").c_str());
  ::rmdir(folder);
}

TEST(ProcessTest, TheOwnProgramPathIsTheRunningExecutable) {
  char exe[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(plat::OwnProgramPath(), std::string(exe, static_cast<size_t>(n)));
  EXPECT_TRUE(Holds(plat::ProcessIdsOfProgram(plat::OwnProgramPath()), ::getpid()));
}

TEST(ProcessTest, AnEndedProgramNotYetCollectedIsNotListed) {
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sleep", {"30"}, &pid));
  ASSERT_TRUE(Holds(plat::ProcessIdsByName("sleep"), pid));
  ::kill(pid, SIGKILL);
  // Ended, still uncollected by its parent (this test) until the wait below.
  const auto ended = [pid] {
    siginfo_t info{};
    // WNOWAIT leaves the child uncollected, so asking does not remove the zombie the test needs.
    // With WNOHANG the call also returns 0 while nothing has ended; only si_pid, zeroed
    // beforehand, tells the two apart.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
  ASSERT_TRUE(testing_support::WaitFor(ended, 5000));
  EXPECT_FALSE(Holds(plat::ProcessIdsByName("sleep"), pid));
  int code = 0;
  ASSERT_TRUE(plat::WaitForProcess(pid, &code));
}

}  // namespace

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns an empty string when the folder cannot be made. The caller empties and removes the
// folder, as rmdir takes only empty ones.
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
  // An entry here wins over an inherited variable of the same name: "old" becomes "new value",
  // while PROCESS_TEST_KEPT, not listed, is passed on from the test's own environment.
  how.environment = {"PROCESS_TEST_REPLACED=new value", "PROCESS_TEST_SECRET=<MSG><PWD>x</PWD></MSG>"};
  int pid = 0;
  // The relative names `out` and `cmdline` land in `dir` only if the child really starts there. $$
  // is the shell's own pid, and tr turns the nulls between its arguments into blanks. The script
  // names the variables, not their values, so a value could show up there only by being passed as
  // an argument.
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
  // 259 means "not ended yet"; the call itself succeeds. An exit status on Linux goes no higher
  // than 255, so no real code can be mistaken for it.
  EXPECT_EQ(code, 259);
  EXPECT_EQ(::access((dir + "/out").c_str(), F_OK), -1);
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string statLine;
  std::getline(stat, statLine);
  // In /proc's stat line the state letter follows the program name in parentheses; T is a stopped
  // process.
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
  // An ended child can no longer be terminated, but its code is kept: reading it does not use it
  // up, and a later WaitForProcess still gets it.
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
    // How long the child gets to act on the request before it is killed. The first case has ample
    // time and exits with 0; the second ignores TERM, outlasts its 200 and ends with 137.
    int grace;
    int code;
  };
  // The script creates the file named by $0 only after setting its trap. It sleeps in short steps
  // because a shell runs a trap only once its current foreground command has ended.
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
    // mkstemp serves just to find a free name. The file must be gone before the start, since its
    // reappearance is the child's signal.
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
    // Nobody called WaitForProcess, so the entry can vanish only if EndProcess sees to the
    // collecting itself.
    EXPECT_TRUE(WaitFor([&] { return !Exists(pid); })) << "reaped";
    EXPECT_FALSE(plat::EndProcess(pid, 0)) << "ended already";
  }
  // A child that ends by itself is reaped without anyone waiting.
  int pid = 0;
  ASSERT_TRUE(plat::StartProcess("/bin/sh", {"-c", "exit 6"}, &pid));
  ASSERT_TRUE(plat::ReapWhenEnded(pid));
  EXPECT_TRUE(WaitFor([&] { return !Exists(pid); })) << "no zombie";
  // The reaper notes the code just after the process has gone.
  int code = -1;
  ASSERT_TRUE(WaitFor([&] { return plat::GetProcessExitCode(pid, &code); }));
  EXPECT_EQ(code, 6);
  EXPECT_FALSE(plat::ReapWhenEnded(::getpid())) << "not a child";
}

}  // namespace
