// Jugaro, the game host: takes the desk state the lobby handed over (the
// lobby's unnamed mapping, named by -h, -n and -p), makes its own program
// folder the current one, loads the game module named by -s and opens the
// game with its CreateGameDesk; the game's desk connects to the lobby's desk
// server itself, and the host runs the kit's loop until the game ends it.
// SIGTERM ends the host with exit code 0.
//
// Test mode (JUGARO_SCRIPT names a script): no module is loaded; the host
// connects to 127.0.0.1 at the state's port, writes the state as read and
// every message received to JUGARO_LOG (and with -d to stderr), plays the
// script and ends with 0 once its current connection closes. Script lines:
// a message in hex (blanks allowed) is sent on the current connection;
// "connect" opens a new connection that becomes the current one; "wait XXXX"
// waits until a message of that id (hex) has come; "#" starts a comment.
//
// Exit codes: 0 the game ended; 1 bad arguments or no readable state; 2 the
// state's size differs from -n; 3 the module or its export is missing; 4 the
// module refused the state; 5 no connection in test mode.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "include/tavolex/DeskState.h"
#include "include/tavolex/GameHostHandOver.h"
#include "include/tavolex/GameModule.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"

namespace {

constexpr int kExitBadArguments = 1;
constexpr int kExitNoModule = 3;
constexpr int kExitRefused = 4;
constexpr int kExitNoConnection = 5;

void OnTerminate(int) { ::_exit(0); }

std::string Hex(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

class Log {
 public:
  Log(const char* path, bool toStderr) : m_stderr(toStderr) {
    if (path && *path) m_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  ~Log() {
    if (m_fd >= 0) ::close(m_fd);
  }
  void Line(const std::string& text) {
    const std::string line = text + "\n";
    if (m_fd >= 0) [[maybe_unused]] ssize_t n = ::write(m_fd, line.data(), line.size());
    if (m_stderr) [[maybe_unused]] ssize_t n = ::write(2, line.data(), line.size());
  }

 private:
  int m_fd = -1;
  bool m_stderr;
};

void LogState(Log& log, const std::vector<uint8_t>& bytes) {
  tavolex::DeskState s;
  if (!tavolex::ReadDeskState(bytes.data(), static_cast<int>(bytes.size()), &s)) {
    log.Line("mapping unreadable size=" + std::to_string(bytes.size()));
    return;
  }
  const auto uin = static_cast<uint32_t>(s.self[0] | (s.self[1] << 8) | (s.self[2] << 16) |
                                         (static_cast<uint32_t>(s.self[3]) << 24));
  std::ostringstream o;
  o << "mapping size=" << bytes.size() << " pid=" << s.lobbyProcessId << " game=" << +s.gameId
    << " room=" << +s.roomId << " unit=" << +s.scoringUnit << " quick=" << s.quickStart << " big=" << s.bigDesk
    << " match=" << +s.matchRoom << " special=" << s.specialDesk << " kind=" << +s.roomKind
    << " extra=" << s.loginExtra << " name=" << Hex(s.roomName.data(), s.roomName.size())
    << " config=" << s.configPath << " port=" << s.listenPort << " desk=" << s.deskIndex
    << " chairs=" << s.chairCount << " private=" << s.privateDesk << " rounds=" << s.minRounds << " uin=" << uin
    << " common=" << s.commonCount;
  log.Line(o.str());
  for (size_t c = 0; c < s.chairs.size(); ++c) {
    std::ostringstream chair;
    chair << "chair " << c << " seated=" << (s.chairs[c].seated ? 1 : 0)
          << " watchers=" << s.chairs[c].watchers.size();
    log.Line(chair.str());
  }
}

int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool ParseHex(const std::string& line, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.empty() || digits.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = digits.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    if (*end != '\0') return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// The test mode: a scripted game over the desk server's connection.
class ScriptedGame {
 public:
  ScriptedGame(Log& log, uint16_t port) : m_log(log), m_port(port) {}

  int Run(const std::string& scriptPath) {
    std::ifstream in(scriptPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!Open()) return kExitNoConnection;
    for (const std::string& raw : lines) {
      const std::string line = raw.substr(0, raw.find('#'));
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (line.rfind("connect", 0) == 0) {
        if (!Open()) return kExitNoConnection;
        continue;
      }
      if (line.rfind("wait", 0) == 0) {
        const auto id = static_cast<uint16_t>(std::strtoul(line.c_str() + 4, nullptr, 16));
        while (!m_seen.count(id))
          if (!Pump()) return 0;
        continue;
      }
      std::vector<uint8_t> frame;
      if (!ParseHex(line, &frame)) {
        m_log.Line("bad line " + line);
        continue;
      }
      SendAll(m_conns[m_current].fd, frame);
      m_log.Line("sent " + std::to_string(m_current) + " " + Hex(frame.data(), frame.size()));
    }
    while (Pump()) {
    }
    return 0;
  }

 private:
  struct Conn {
    int fd = -1;
    std::string in;
  };

  bool Open() {
    const int fd = Connect(m_port);
    if (fd < 0) {
      m_log.Line("no connection");
      return false;
    }
    m_conns[++m_next] = Conn{fd, {}};
    m_current = m_next;
    m_log.Line("connected " + std::to_string(m_current));
    return true;
  }

  // Reads what comes; false once the current connection has closed.
  bool Pump() {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (auto& [id, c] : m_conns) {
      fds.push_back(pollfd{c.fd, POLLIN, 0});
      ids.push_back(id);
    }
    if (fds.empty()) return false;
    if (::poll(fds.data(), fds.size(), -1) < 0) return errno == EINTR;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Conn& c = m_conns[ids[i]];
      char buf[4096];
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.in.append(buf, static_cast<size_t>(n));
        Frames(ids[i], c);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ::close(c.fd);
      m_conns.erase(ids[i]);
      m_log.Line("closed " + std::to_string(ids[i]));
      if (ids[i] == m_current) return false;
    }
    return true;
  }

  void Frames(int id, Conn& c) {
    while (c.in.size() >= 4) {
      const size_t size = static_cast<unsigned char>(c.in[0]) | (static_cast<unsigned char>(c.in[1]) << 8);
      if (size < 4) {
        c.in.clear();
        return;
      }
      if (c.in.size() < size) return;
      m_seen.insert(static_cast<uint16_t>(static_cast<unsigned char>(c.in[2]) |
                                          (static_cast<unsigned char>(c.in[3]) << 8)));
      m_log.Line("recv " + std::to_string(id) + " " + Hex(c.in.data(), size));
      c.in.erase(0, size);
    }
  }

  Log& m_log;
  uint16_t m_port;
  std::map<int, Conn> m_conns;
  std::set<uint16_t> m_seen;
  int m_next = 0;
  int m_current = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, OnTerminate);
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  tavolex::GameHostHandOver h;
  if (!tavolex::ParseGameHostArguments(args, &h)) return kExitBadArguments;
  std::vector<uint8_t> state;
  const int read = tavolex::ReadHandedDeskState(h, &state);
  const char* script = std::getenv("JUGARO_SCRIPT");
  if (script && *script) {
    Log log(std::getenv("JUGARO_LOG"), h.debug);
    if (read != 0) {
      log.Line("no state " + std::to_string(read));
      return read;
    }
    log.Line("module " + h.module);
    LogState(log, state);
    tavolex::DeskState s;
    if (!tavolex::ReadDeskState(state.data(), static_cast<int>(state.size()), &s) || s.listenPort == 0 ||
        s.listenPort > 0xFFFF)
      return kExitNoConnection;
    return ScriptedGame(log, static_cast<uint16_t>(s.listenPort)).Run(script);
  }
  if (read != 0) return read;

  // The game and its table library load their pictures (the table's skin,
  // buttons, presents) by paths relative to the current folder, which they
  // take to be the folder the suite is installed in: a lobby started from any
  // other folder hands that one down, and the table would find none of them
  // and open without a size. The module's path is a full one and loads either
  // way.
  [[maybe_unused]] const int entered = ::chdir(plat::ProgramFolder().c_str());

  QApplication app(argc, argv);
  HMODULE module = h.module.empty() ? nullptr : ::LoadLibraryA(h.module.c_str());
  if (!module) return kExitNoModule;
  auto create = reinterpret_cast<tavolex::CreateGameDeskFn>(::GetProcAddress(module, tavolex::kCreateGameDesk));
  if (!create) return kExitNoModule;
  if (!create(state.data(), static_cast<DWORD>(state.size()))) return kExitRefused;
  app.exec();
  return 0;
}
