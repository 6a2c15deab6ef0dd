// Runs stunrelayd as a child for a test: waits (5 s at most) for the control
// port on its first output line; the destructor stops it with SIGTERM to the
// pid it spawned, SIGKILL when it has not ended 5 s later.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace stunrelay {

class RelayDaemon {
 public:
  RelayDaemon() = default;
  ~RelayDaemon() { Stop(); }
  RelayDaemon(const RelayDaemon&) = delete;
  RelayDaemon& operator=(const RelayDaemon&) = delete;

  // `args` follow the program name. False when it did not start or said no
  // port within 5 s.
  bool Start(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      m_pid = -1;
      ::close(out[0]);
      return false;
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    const size_t colon = line.rfind(':', line.find('\n'));
    if (line.find('\n') == std::string::npos || colon == std::string::npos) return false;
    m_port = static_cast<uint16_t>(std::stoul(line.substr(colon + 1)));
    return m_port != 0;
  }

  // Whether the child ended within `ms` (it is reaped then).
  bool WaitExit(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_pid > 0) {
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void Terminate() {
    if (m_pid > 0) ::kill(m_pid, SIGTERM);
  }

  void Stop() {
    if (m_pid <= 0) return;
    Terminate();
    if (!WaitExit(5000)) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

  uint16_t Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  uint16_t m_port = 0;
};

}  // namespace stunrelay
