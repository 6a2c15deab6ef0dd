// What the tests of whole programs share: a program started with its
// output in a file and ended when dropped, and a file read whole.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/Process.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace windriver_tests {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sanitizers' options for a Talvo a test starts: the web engine inside
// its windows frees some of its own objects with a size the sanitizer's
// allocator disagrees with, as every test program with a web view already
// tells it to accept.
inline std::string TalvoAsanOptions() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "new_delete_type_mismatch=0";
}

// The processes of a program whose environment names this data root: the
// ones a test started, directly or through the programs it started.
inline std::vector<int> OurProcesses(const std::string& program, const std::string& dataRoot) {
  std::vector<int> ours;
  const std::string mark = "TALVO_DATA_ROOT=" + dataRoot;
  for (int pid : plat::ProcessIdsByName(program)) {
    const std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
    size_t start = 0;
    for (size_t end; (end = env.find('\0', start)) != std::string::npos; start = end + 1) {
      if (env.compare(start, end - start, mark) == 0) ours.push_back(pid);
    }
  }
  return ours;
}

// The same without those that have ended and wait to be reaped (a zombie
// keeps its name and environment until its parent, or whoever inherits it,
// collects it).
inline std::vector<int> OurLiveProcesses(const std::string& program, const std::string& dataRoot) {
  std::vector<int> live;
  for (int pid : OurProcesses(program, dataRoot))
    if (ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z ") == std::string::npos) live.push_back(pid);
  return live;
}

// A program a test starts, its output in a file; ended when dropped. Started
// directly (no shell) so that arguments keep their bytes (the IM server double takes
// its nicknames in the client's encoding).
class Program {
 public:
  Program(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& output)
      : m_output(output) {
    std::vector<char*> argv;
    std::string program = path;
    argv.push_back(program.data());
    std::vector<std::string> a = args;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e;
    for (char** p = environ; *p; ++p) {
      const std::string entry = *p;
      bool replaced = false;
      for (const std::string& mine : env) replaced |= entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
      if (!replaced) e.push_back(entry);
    }
    e.insert(e.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    // Forked by hand rather than spawned: the child asks to be killed when
    // the test dies, so a crashed test leaves no client or server behind
    // holding its address.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(127);
      ::execve(path.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (m_pid <= 0 || Ended()) return;
    ::kill(m_pid, SIGTERM);
    if (!testing_support::WaitFor([&] { return Ended(); }, 5000)) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  bool Started() const { return m_pid > 0; }
  int Pid() const { return m_pid; }
  bool Ended() {
    if (m_ended) return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_ended = true;
    m_status = status;
    return true;
  }
  int Status() const { return m_status; }
  std::string Output() const { return ReadFile(m_output); }

 private:
  pid_t m_pid = -1;
  bool m_ended = false;
  int m_status = -1;
  std::string m_output;
};

}  // namespace windriver_tests
