/*
 * Spawns turnserver on loopback and proves it ready by sending it real Binding Requests. Start
 * makes up to three attempts through StartOnce, which creates a folder, picks a port, spawns the
 * child and probes with AnswersBindingRequest until it answers, exits or runs out of time. Stop
 * follows each failed attempt, so the next one begins with no child and no folder. A positive
 * m_pid means a child that has not been reaped, and a non-empty m_folder means a directory still
 * to be deleted.
 */
#include "testing/stunrelay/Coturn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace stunrelay {

namespace {

// The probe's own wait paces the ready loop, which does not sleep: 5000 / 50 leaves room for about
// 100 probes.
constexpr int kReadyPollMs = 50;
constexpr int kReadyLimitMs = 5000;
constexpr int kStartAttempts = 3;  // the first port and two others
constexpr int kStopLimitMs = 5000;

// Binds port 0 so that the kernel chooses, then reads the choice back. The socket is closed before
// turnserver binds the port, so another process can take it in between; Start's retries cover
// that. Returns 0 on failure.
uint16_t FreeUdpPort() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// True means the child has been reaped, so the caller must drop the pid. A child still running (0)
// and a waitpid error (-1) both give false.
bool Exited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

bool AnswersBindingRequest(uint16_t port, int waitMs) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  // Type 0x0001 with length 0, then a 16-byte transaction id of 0x44 to 0x53. The id does not
  // begin with the magic cookie of newer STUN, which makes the request a classic one.
  unsigned char request[20] = {0x00, 0x01, 0x00, 0x00};
  for (int i = 4; i < 20; ++i) request[i] = static_cast<unsigned char>(0x40 + i);
  bool answered = false;
  if (::sendto(s, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == sizeof request) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // A datagram that does not match leaves the loop running, with only the time left until the
    // deadline.
    while (!answered) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      unsigned char reply[1500];
      const ssize_t n = ::recv(s, reply, sizeof reply, 0);
      answered = n >= 20 && reply[0] == 0x01 && reply[1] == 0x01 && std::memcmp(reply + 4, request + 4, 16) == 0;
    }
  }
  ::close(s);
  return answered;
}

CoturnServer::~CoturnServer() { Stop(); }

bool CoturnServer::Installed() { return ::access(kBinary, X_OK) == 0; }

std::string CoturnServer::Log() const {
  if (m_folder.empty()) return std::string();
  std::ifstream in(m_folder + "/turnserver.log");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool CoturnServer::Start(std::string* error) {
  if (!Installed()) {
    *error = std::string(kBinary) + " is not installed (package coturn, scripts/install-deps)";
    return false;
  }
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (StartOnce(error)) return true;
    // Stop deletes the log with the folder, so StartOnce has to copy the log text into *error
    // before it returns.
    Stop();
  }
  return false;
}

bool CoturnServer::StartOnce(std::string* error) {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char folder[] = "/tmp/coturn-XXXXXX";
  if (!::mkdtemp(folder)) {
    *error = "cannot make a temporary folder";
    return false;
  }
  // Stored at once, so that Stop removes the folder whichever later step fails.
  m_folder = folder;
  m_port = FreeUdpPort();
  if (m_port == 0) {
    *error = "no free UDP port on 127.0.0.1";
    return false;
  }
  const std::string port = std::to_string(m_port);
  const std::string pidFile = m_folder + "/turnserver.pid";
  const std::string userDb = m_folder + "/turndb";
  const std::string log = m_folder + "/turnserver.log";
  // -n keeps the system's configuration file out: it refuses classic
  // requests. The --no-... flags leave no fixed port that parallel tests
  // would fight over.
  std::vector<std::string> args = {kBinary, "-n", "--listening-ip", "127.0.0.1", "--listening-port", port,
                                   "--stun-only", "--no-tcp", "--no-tls", "--no-dtls", "--no-cli", "--no-rfc5780",
                                   "--no-software-attribute", "--pidfile", pidFile, "--userdb", userDb,
                                   "--log-file", "stdout", "--simple-log"};
  // These pointers refer to the strings inside args, which must stay unchanged until posix_spawn
  // returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added: stdout must be the log before stderr is
  // duplicated from it.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, kBinary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
  if (rc != 0) {
    *error = std::string("cannot start turnserver: ") + std::strerror(rc);
    return false;
  }
  m_pid = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyLimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (AnswersBindingRequest(m_port, kReadyPollMs)) return true;
    if (Exited(m_pid)) {
      // Exited has already reaped the child; keeping the pid would let Stop signal an unrelated
      // process that got the same number.
      m_pid = -1;
      *error = "turnserver ended at start: " + Log();
      return false;
    }
  }
  *error = "turnserver did not answer on port " + port + ": " + Log();
  // The child is still running here; the Stop call in Start ends it.
  return false;
}

// Can be called repeatedly, since each part checks its own state. The child goes first because its
// log and pid file are in the folder.
void CoturnServer::Stop() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopLimitMs);
    bool gone = false;
    while (!(gone = Exited(m_pid)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!gone) {
      ::kill(m_pid, SIGKILL);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }
  if (!m_folder.empty()) {
    // With an error code, a failed removal is not thrown; Stop also runs in the destructor, where
    // an exception would end the program.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    m_folder.clear();
  }
  m_port = 0;
}

}  // namespace stunrelay
