#include "platform/sys/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace plat {

namespace {

// The kernel keeps this many bytes of a program's name.
constexpr size_t kCommLength = 15;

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
    if (strcasecmp(comm.c_str(), wanted.c_str()) == 0) ids.push_back(static_cast<int>(pid));
  }
  ::closedir(proc);
  return ids;
}

bool StartProcess(const std::string& program, const std::vector<std::string>& args, int* pid) {
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Handles of ours stay ours: sockets, locks and files are not inherited.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  const int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  if (pid) *pid = child;
  return true;
}

bool WaitForProcess(int pid, int* exitCode) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return false;
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace plat
