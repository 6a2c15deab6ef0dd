// deskhost: plays the lobby's local desk server for one game, by hand or
// from a test. It writes the desk state from its options, hands it over and
// starts the game host with the module as the lobby does, prints every
// message from the game as one line of hexadecimal bytes, and sends the game
// each line of hexadecimal bytes it reads on standard input (blanks allowed).
// End of input (or SIGTERM/SIGINT) closes the game's connection as the lobby
// does; when the game host ends, "exit N" with its exit code is the last line.
//
//   deskhost --uin 10001 --name Ann --chair 3 --player 0,10002,Bob
//            --player 1,10003,Cid --player 2,10004,Dan --room-name 房间A
//            --room-type 1 --desk 0 [--ready] [--quick] [--config FILE]
//            [--jugaro PROGRAM] [--module MODULE] [--debug]
//
// Texts on the command line are UTF-8; the state holds them in GBK. Other
// lines it prints: "listening PORT", "jugaro PID", "bad line ...". Run it in
// the program folder, as the lobby runs: the game host inherits the working
// folder and the game reads its pictures relative to it.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/sys/Process.h"
#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/DeskState.h"
#include "testing/deskhost/HostStart.h"

namespace {

constexpr int kChairs = 4;
constexpr int kStillActive = 259;
constexpr int kCloseWaitMs = 10000;

std::atomic<bool> g_stop{false};

void OnStop(int) { g_stop = true; }

std::string Beside(const char* name) {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + name;
}

std::string Gbk(const std::string& utf8) {
  std::string out;
  return plat::Utf8ToGbk(utf8, out) ? out : utf8;
}

void Line(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool ParseHex(const std::string& line, std::string* out) {
  std::string digits;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < digits.size(); i += 2)
    out->push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  // A message is whole: its header's size is its length.
  return out->size() >= 4 && (static_cast<unsigned char>((*out)[0]) | (static_cast<unsigned char>((*out)[1]) << 8)) ==
                                 static_cast<int>(out->size());
}

deskhost::DeskPlayer Player(uint32_t uin, const std::string& name, uint32_t desk, int chair) {
  deskhost::DeskPlayer p;
  p.userId = uin;
  p.nickname = Gbk(name);
  p.roomChair = static_cast<uint16_t>(desk * kChairs + static_cast<uint32_t>(chair));
  p.seated = 1;
  p.silver = 10000;
  return p;
}

int Usage() {
  std::fputs(
      "usage: deskhost --uin N --name NAME --chair C [--player C,UIN,NAME]... [--room-name NAME]\n"
      "                [--room-type N] [--desk N] [--ready] [--quick] [--config FILE]\n"
      "                [--jugaro PROGRAM] [--module MODULE] [--debug]\n",
      stderr);
  return 2;
}

struct Options {
  uint32_t uin = 0;
  std::string name;
  int chair = -1;
  struct Other {
    int chair;
    uint32_t uin;
    std::string name;
  };
  std::vector<Other> others;
  std::string roomName = "room";
  int roomType = 1;
  uint32_t desk = 0;
  bool ready = false;
  bool quick = false;
  bool debug = false;
  std::string config;
  std::string jugaro;
  std::string module;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--ready") {
      o->ready = true;
    } else if (a == "--quick") {
      o->quick = true;
    } else if (a == "--debug") {
      o->debug = true;
    } else if (!next(&v)) {
      return false;
    } else if (a == "--uin") {
      o->uin = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--name") {
      o->name = v;
    } else if (a == "--chair") {
      o->chair = std::atoi(v.c_str());
    } else if (a == "--player") {
      const size_t c1 = v.find(','), c2 = v.find(',', c1 == std::string::npos ? c1 : c1 + 1);
      if (c1 == std::string::npos || c2 == std::string::npos) return false;
      o->others.push_back({std::atoi(v.substr(0, c1).c_str()),
                           static_cast<uint32_t>(std::strtoul(v.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr, 10)),
                           v.substr(c2 + 1)});
    } else if (a == "--room-name") {
      o->roomName = v;
    } else if (a == "--room-type") {
      o->roomType = std::atoi(v.c_str());
    } else if (a == "--desk") {
      o->desk = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--config") {
      o->config = v;
    } else if (a == "--jugaro") {
      o->jugaro = v;
    } else if (a == "--module") {
      o->module = v;
    } else {
      return false;
    }
  }
  if (o->uin == 0 || o->chair < 0 || o->chair >= kChairs) return false;
  for (const auto& p : o->others)
    if (p.chair < 0 || p.chair >= kChairs || p.chair == o->chair) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) return Usage();
  if (o.jugaro.empty()) o.jugaro = Beside("Jugaro");
  if (o.module.empty()) o.module = Beside("GameDice/GameDice.dll");
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);

  deskhost::DeskHost host;
  if (!host.Listen("127.0.0.1")) {
    std::fputs("deskhost: cannot listen\n", stderr);
    return 1;
  }
  Line("listening " + std::to_string(host.Port()));

  deskhost::DeskDescription d;
  d.lobbyProcessId = static_cast<uint32_t>(::getpid());
  d.scoringUnit = static_cast<uint8_t>(o.roomType);
  d.quickStart = o.quick ? 1 : 0;
  d.roomName = Gbk(o.roomName);
  d.configPath = o.config;
  d.listenPort = host.Port();
  d.deskIndex = o.desk;
  d.chairs.resize(kChairs);
  d.self = Player(o.uin, o.name, o.desk, o.chair);
  d.self.ready = o.ready ? 1 : 0;
  d.chairs[o.chair].seated = d.self;
  for (const auto& p : o.others) {
    deskhost::DeskPlayer q = Player(p.uin, p.name, o.desk, p.chair);
    q.ready = o.ready ? 1 : 0;
    d.chairs[p.chair].seated = q;
  }

  deskhost::HostStart start;
  if (!start.Start(o.jugaro, deskhost::BuildDeskState(d), o.module, o.debug)) {
    std::fputs("deskhost: cannot start the game host\n", stderr);
    return 1;
  }
  Line("jugaro " + std::to_string(start.Pid()));

  // Standard input on a thread of its own: its lines become notices.
  std::atomic<bool> inputEnded{false};
  std::thread input([&] {
    std::string line;
    for (int c; !g_stop && (c = std::fgetc(stdin)) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      std::string message;
      if (ParseHex(line, &message))
        host.Inject(message);
      else if (line.find_first_not_of(" \t\r") != std::string::npos)
        Line("bad line " + line);
      line.clear();
    }
    inputEnded = true;
  });
  input.detach();

  size_t printed = 0;
  int code = kStillActive;
  bool closing = false;
  int closeWaited = 0;
  for (;;) {
    const std::vector<std::string> messages = host.Messages();
    for (; printed < messages.size(); ++printed) Line(Hex(messages[printed]));
    if (plat::GetProcessExitCode(start.Pid(), &code) && code != kStillActive) break;
    if (!closing && (inputEnded || g_stop)) {
      closing = true;
      host.CloseConnection();
    }
    if (closing && (closeWaited += 10) > kCloseWaitMs) break;
    ::poll(nullptr, 0, 10);
  }
  const std::vector<std::string> messages = host.Messages();
  for (; printed < messages.size(); ++printed) Line(Hex(messages[printed]));
  if (code == kStillActive) {
    Line("exit running");
    plat::EndProcess(start.Pid(), 2000);
    std::fflush(stdout);
    ::_exit(1);
  }
  Line("exit " + std::to_string(code));
  std::fflush(stdout);
  // The input thread may still sit in a read.
  ::_exit(0);
}
