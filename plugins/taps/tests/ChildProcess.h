// A child program of a test, its standard output collected.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/common/WaitFor.h"

extern char** environ;

namespace taptest {

using testing_support::WaitFor;

// A child program whose output is collected.
class Child {
 public:
  // `args` must hold at least the program's path: args[0] is both the file to run, with no PATH
  // search, and argv[0]. The argv pointers point into these strings.
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_fd = fds[0];
    ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    // A reaped pid may already belong to another process, so only a child not yet waited for is
    // killed.
    if (m_pid > 0 && !m_ended) {
      ::kill(m_pid, SIGKILL);  // our own child, stuck
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_fd >= 0) ::close(m_fd);
  }
  // The read end is non-blocking, so this takes what is there and returns; text from earlier calls
  // is kept.
  const std::string& Output() {
    char buf[512];
    ssize_t n;
    while (m_fd >= 0 && (n = ::read(m_fd, buf, sizeof buf)) > 0) m_out.append(buf, static_cast<size_t>(n));
    return m_out;
  }
  bool WaitOutput(const std::string& text, int ms) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; }, ms);
  }
  // The exit code, or -1 when it did not end in time.
  int Wait(int ms) {
    if (m_pid <= 0) return -1;
    if (!m_ended) {
      m_ended = WaitFor([&] {
        // Draining between polls keeps a child that writes more than the pipe holds from blocking
        // and never ending.
        Output();
        return ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
      }, ms);
    }
    // Picks up what the child wrote between the last drain and its exit.
    Output();
    // A child ended by a signal also gives -1.
    return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  int m_status = 0;
  bool m_ended = false;
  std::string m_out;
};

}  // namespace taptest
