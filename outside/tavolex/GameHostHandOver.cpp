/*
 * Hands a desk's state from the lobby process to a game host process. The lobby side writes the
 * hand-over record as command-line arguments and starts the host with them; the host side parses
 * the same arguments back and reads the state through the lobby's own descriptor under /proc. The
 * lobby therefore has to stay alive, with that descriptor open, until the host has read the state.
 */
#include "include/tavolex/GameHostHandOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/Process.h"

namespace tavolex {

namespace {

// Takes the whole text or nothing: "12x" fails because strtol stops at the x. *out changes only on
// success.
bool Number(const std::string& text, int* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > 0x7FFFFFFF) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

std::vector<std::string> GameHostArguments(const GameHostHandOver& h) {
  std::vector<std::string> args = {"-h" + std::to_string(h.mapping), "-n" + std::to_string(h.size), "-s" + h.module,
                                   "-p" + std::to_string(h.lobbyPid)};
  if (h.debug) args.push_back("-d");
  return args;
}

// Order is free and unknown switches are skipped, but h, n, s and p must be present. The last of a
// repeated switch decides: "-h5" followed by "-hx" fails the whole parse.
bool ParseGameHostArguments(const std::vector<std::string>& args, GameHostHandOver* out) {
  GameHostHandOver h;
  bool seen[4] = {};
  for (const std::string& a : args) {
    if (a.size() < 2 || a[0] != '-') continue;
    const std::string value = a.substr(2);
    switch (a[1]) {
      case 'h': seen[0] = Number(value, &h.mapping); break;
      case 'n': seen[1] = Number(value, &h.size); break;
      case 's': h.module = value; seen[2] = true; break;
      case 'p': seen[3] = Number(value, &h.lobbyPid); break;
      case 'd': h.debug = a.size() == 2; break;
      default: break;
    }
  }
  if (!seen[0] || !seen[1] || !seen[2] || !seen[3]) return false;
  if (out) *out = h;
  return true;
}

bool StartGameHost(const std::string& program, const GameHostHandOver& h, int* pid) {
  return StartGameHost(program, h, std::string(), {}, pid);
}

bool StartGameHost(const std::string& program, const GameHostHandOver& h, const std::string& folder,
                   const std::vector<std::string>& environment, int* pid) {
  plat::ProcessStart how;
  how.folder = folder;
  how.environment = environment;
  how.suspended = true;
  int child = 0;
  if (!plat::StartProcess(program, GameHostArguments(h), how, &child)) return false;
  // A child that cannot be resumed would stay suspended for good, so it is ended here.
  if (!plat::ResumeProcess(child)) {
    plat::EndProcess(child, 0);
    return false;
  }
  plat::ReapWhenEnded(child);
  if (pid) *pid = child;
  return true;
}

// Returns 0 on success, 1 when the state cannot be read and 2 when its size is not the announced
// one.
int ReadHandedDeskState(const GameHostHandOver& h, std::vector<uint8_t>* out) {
  if (h.mapping < 0 || h.lobbyPid <= 0) return 1;
  const std::string path = "/proc/" + std::to_string(h.lobbyPid) + "/fd/" + std::to_string(h.mapping);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 1;
  }
  // A negative size matches no file, so the allocation below gets a valid count.
  if (st.st_size != static_cast<off_t>(h.size)) {
    ::close(fd);
    return 2;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(h.size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file became shorter after fstat; the short count then gives 1.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) return 1;
  if (out) *out = std::move(bytes);
  return 0;
}

}  // namespace tavolex
