/*
 * Finds running processes by reading /proc, and starts, signals and reaps children of this
 * process. A start hands back a pid, which the other calls use to resume, end, query or wait for
 * that child. The kernel gives a child's exit status to one waitpid only, so GetProcessExitCode
 * and the background Reaper store it in g_reaped, and later calls look there before they ask the
 * kernel. Code that needs both locks takes the Reaper's m_lock first and g_reapedLock second.
 */
#include "platform/sys/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <csignal>
#include <sys/syscall.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace plat {

namespace {

// The kernel keeps this many bytes of a program's name.
constexpr size_t kCommLength = 15;
// What Windows reports for a process that runs.
constexpr int kStillActive = 259;

// Drops the extension before cutting to 15 bytes; the other way round, a 13-letter name with
// ".exe" would keep a stray ".e" and fail to match. A name that is just ".exe" is left as it is.
std::string KernelName(std::string_view name) {
  std::string n(name);
  if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".exe") == 0) n.resize(n.size() - 4);
  if (n.size() > kCommLength) n.resize(kCommLength);
  return n;
}

}  // namespace

std::vector<int> ProcessIdsByName(std::string_view programName) {
  std::vector<int> ids;
  const std::string wanted = KernelName(programName);
  if (wanted.empty()) return ids;
  DIR* proc = ::opendir("/proc");
  if (!proc) return ids;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/comm");
    std::string comm;
    if (!std::getline(in, comm)) continue;  // ended meanwhile
    if (strcasecmp(comm.c_str(), wanted.c_str()) != 0) continue;
    // A program that ended but whose parent has not collected it yet runs
    // no more: its state after the name's closing parenthesis is 'Z'.
    std::ifstream statFile(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    // The name sits in parentheses and may hold a ')' itself, so the last one is searched for: in
    // "12 (a) b) Z 1" the state is two bytes after it.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    ids.push_back(static_cast<int>(pid));
  }
  ::closedir(proc);
  return ids;
}

namespace {

bool IsZombie(const std::string& procDir) {
  std::ifstream statFile(procDir + "/stat");
  std::string stat;
  std::getline(statFile, stat);
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::string LinkTarget(const std::string& link) {
  char buffer[PATH_MAX + 32];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::vector<int> ProcessIdsOfProgram(const std::string& programPath) {
  std::vector<int> ids;
  struct stat program{};
  if (programPath.empty() || ::stat(programPath.c_str(), &program) != 0) return ids;
  char resolved[PATH_MAX];
  const std::string canonical = ::realpath(programPath.c_str(), resolved) ? std::string(resolved) : programPath;
  const uid_t me = ::geteuid();
  DIR* proc = ::opendir("/proc");
  if (!proc) return ids;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    struct stat owner{};
    if (::stat(dir.c_str(), &owner) != 0 || owner.st_uid != me) continue;
    // The executable itself, however the path to it is spelt.
    struct stat exe{};
    bool same = ::stat((dir + "/exe").c_str(), &exe) == 0 && exe.st_dev == program.st_dev && exe.st_ino == program.st_ino;
    if (!same) {
      // Its file replaced (an update) or removed since it started.
      const std::string target = LinkTarget(dir + "/exe");
      // The kernel appends " (deleted)" to the link's target once the file is gone from its path,
      // and a new file put there has another inode.
      same = target == canonical + " (deleted)";
    }
    if (!same || IsZombie(dir)) continue;
    ids.push_back(static_cast<int>(pid));
  }
  ::closedir(proc);
  return ids;
}

std::string OwnProgramPath() { return LinkTarget("/proc/self/exe"); }

namespace {

// Exit codes of children already reaped by GetProcessExitCode, so a later
// wait or query still finds them.
std::mutex g_reapedLock;
std::map<int, int> g_reaped;

// An exit code is passed through (3 stays 3); a death by signal becomes 128 plus its number, so
// SIGKILL, 9, gives 137.
int CodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Copies the code and leaves the entry in place, so repeated queries agree; WaitForProcess does
// the erasing. It locks g_reapedLock itself, and that mutex is not recursive, so a caller must not
// hold it.
bool TakeReaped(int pid, int* exitCode) {
  std::lock_guard<std::mutex> lock(g_reapedLock);
  const auto it = g_reaped.find(pid);
  if (it == g_reaped.end()) return false;
  if (exitCode) *exitCode = it->second;
  return true;
}

// Our environment with `extra` laid over it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    // An entry without '=' counts here as a bare name: "LANG" drops our LANG, and the loop below
    // then adds nothing in its place.
    for (const std::string& x : extra) replaced |= nameOf(x) == nameOf(entry);
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& x : extra) {
    if (x.find('=') != std::string::npos && x.find('=') > 0) env.push_back(x);
  }
  return env;
}

// The pointers lead into the strings of `words`, which must outlive the result and stay unchanged.
// The closing null is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

bool StartProcess(const std::string& program, const std::vector<std::string>& args, int* pid) {
  return StartProcess(program, args, ProcessStart{}, pid);
}

bool StartProcess(const std::string& program, const std::vector<std::string>& args, const ProcessStart& how,
                  int* pid) {
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> envWords = how.environment.empty() ? std::vector<std::string>() : MergedEnvironment(how.environment);
  std::vector<char*> envp = Pointers(envWords);
  char* const* env = how.environment.empty() ? environ : envp.data();

  // posix_spawn offers no stop between fork and exec, so a suspended start forks by hand and the
  // child stops itself.
  if (how.suspended) {
    // A program that cannot run is refused now, not after the resume.
    if (::access(program.c_str(), X_OK) != 0) return false;
    if (!how.folder.empty() && ::access(how.folder.c_str(), X_OK) != 0) return false;
    const char* folder = how.folder.empty() ? nullptr : how.folder.c_str();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::syscall(SYS_close_range, 3u, ~0u, 0u);
      // Exiting here comes before the stop, so the parent's wait sees an ended child and the start
      // returns false.
      if (folder && ::chdir(folder) != 0) ::_exit(127);
      ::kill(::getpid(), SIGSTOP);
      ::execve(program.c_str(), argv.data(), env);
      ::_exit(127);
    }
    // Wait until it has stopped, so a resume cannot come before the stop.
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(child, &status, WUNTRACED);
    } while (r < 0 && errno == EINTR);
    if (r != child || !WIFSTOPPED(status)) {
      if (r == child) {
        std::lock_guard<std::mutex> lock(g_reapedLock);
        g_reaped[child] = CodeOf(status);
      }
      return false;
    }
    if (pid) *pid = child;
    return true;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Handles of ours stay ours: sockets, locks and files are not inherited.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!how.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.folder.c_str());
  pid_t child = -1;
  const int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  if (pid) *pid = child;
  return true;
}

bool ResumeProcess(int pid) {
  // A reaped pid is free for the kernel to give to another process, so it is refused before any
  // signal is sent.
  if (pid <= 0 || TakeReaped(pid, nullptr)) return false;
  siginfo_t info{};
  // Only a child of ours that is still there (not reaped, zombie or not).
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT) != 0)
    return false;
  return ::kill(pid, SIGCONT) == 0;
}

bool TerminateProcess(int pid) {
  if (pid <= 0 || TakeReaped(pid, nullptr)) return false;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // With WNOHANG the call also succeeds when nothing has ended, leaving si_pid 0; our pid there
  // means a zombie. WNOWAIT leaves that zombie for a later call to collect.
  if (info.si_pid == pid) return false;  // ended already
  return ::kill(pid, SIGKILL) == 0;
}

bool GetProcessExitCode(int pid, int* exitCode) {
  if (pid <= 0) return false;
  if (TakeReaped(pid, exitCode)) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  if (r == 0) {
    // The value cannot be confused with an exit code: exits give 0 to 255, and 128 plus a signal
    // number stays below it too.
    if (exitCode) *exitCode = kStillActive;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_reapedLock);
  // This waitpid has used up the zombie, so without the entry a second query would fail.
  g_reaped[pid] = CodeOf(status);
  if (exitCode) *exitCode = g_reaped[pid];
  return true;
}

namespace {

// One thread for the whole process watches the children handed to it through
// a process descriptor each (so a signal never reaches a reused pid), reaps
// each as it ends and kills those whose grace ran out.
class Reaper {
 public:
  // The detached thread goes on using the object during exit, so it is never destroyed.
  static Reaper& Get() {
    static auto* reaper = new Reaper;  // lives as long as the process
    return *reaper;
  }

  // Signal 0 asks for reaping only. A pid already watched keeps its descriptor, and a further
  // signal moves its deadline. The checks, the new entry and the wake-up happen under m_lock, so
  // Loop does not see a half-made entry.
  bool Watch(int pid, int signal, int graceMs) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_children.find(pid);
    if (it == m_children.end()) {
      if (TakeReaped(pid, nullptr)) return false;
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (fd < 0) return false;
      it = m_children.emplace(pid, Child{fd, {}, false}).first;
    }
    if (signal != 0) {
      if (::syscall(SYS_pidfd_send_signal, it->second.fd, signal, nullptr, 0) != 0) return false;
      it->second.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
      it->second.killLater = true;
    }
    if (!m_thread) {
      m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      m_thread = true;
      std::thread([this] { Loop(); }).detach();
    } else {
      // Loop may be asleep without a time limit on its old list; the write makes poll return so
      // that the list and the timeout are rebuilt.
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
    }
    return true;
  }

 private:
  struct Child {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    bool killLater;
  };

  // Each pass copies the watch list under the lock, polls without it so that Watch is not blocked,
  // then locks again to reap and kill.
  void Loop() {
    std::vector<pollfd> fds;
    std::vector<int> pids;
    while (true) {
      int timeout = -1;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        fds.assign(1, pollfd{m_wake, POLLIN, 0});
        pids.assign(1, 0);
        const auto now = std::chrono::steady_clock::now();
        for (auto& [pid, child] : m_children) {
          fds.push_back(pollfd{child.fd, POLLIN, 0});
          pids.push_back(pid);
          if (!child.killLater) continue;
          const auto left =
              std::chrono::duration_cast<std::chrono::milliseconds>(child.deadline - now).count();
          // The cast drops fractions, so one is added: 2.7 ms left gives 3, and poll does not
          // return just before the deadline and spin.
          const int ms = left < 0 ? 0 : static_cast<int>(left) + 1;
          if (timeout < 0 || ms < timeout) timeout = ms;
        }
      }
      ::poll(fds.data(), fds.size(), timeout);
      uint64_t count = 0;
      // The read resets the counter and the next one fails on the non-blocking descriptor, which
      // ends the loop. An undrained counter would make each later poll return at once.
      while (::read(m_wake, &count, sizeof count) > 0) {
      }
      std::lock_guard<std::mutex> lock(m_lock);
      const auto now = std::chrono::steady_clock::now();
      for (size_t i = 1; i < fds.size(); ++i) {
        auto it = m_children.find(pids[i]);
        if (it == m_children.end()) continue;
        if (fds[i].revents != 0) {
          int status = 0;
          pid_t r;
          do {
            r = ::waitpid(pids[i], &status, WNOHANG);
          } while (r < 0 && errno == EINTR);
          if (r == 0) continue;  // not ended after all
          if (r == pids[i]) {
            std::lock_guard<std::mutex> reaped(g_reapedLock);
            g_reaped[r] = CodeOf(status);
          }
          // Reaped here or by a caller meanwhile: either way it is gone.
          ::close(it->second.fd);
          m_children.erase(it);
        } else if (it->second.killLater && now >= it->second.deadline) {
          ::syscall(SYS_pidfd_send_signal, it->second.fd, SIGKILL, nullptr, 0);
          // Cleared so that SIGKILL is sent once and the passed deadline no longer makes the
          // timeout 0. The entry stays until the descriptor reports the end and the child is
          // reaped.
          it->second.killLater = false;
        }
      }
    }
  }

  std::mutex m_lock;
  std::map<int, Child> m_children;
  bool m_thread = false;
  // Set before the thread starts and not changed after, so Loop reads it without the lock.
  int m_wake = -1;
};

}  // namespace

bool ReapWhenEnded(int pid) { return pid > 0 && Reaper::Get().Watch(pid, 0, 0); }

bool EndProcess(int pid, int graceMs) { return pid > 0 && Reaper::Get().Watch(pid, SIGTERM, graceMs < 0 ? 0 : graceMs); }

bool WaitForProcess(int pid, int* exitCode) {
  if (TakeReaped(pid, exitCode)) {
    std::lock_guard<std::mutex> lock(g_reapedLock);
    g_reaped.erase(pid);  // the wait consumes it, as it would the child
    return true;
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return false;
  if (exitCode) *exitCode = CodeOf(status);
  return true;
}

}  // namespace plat
