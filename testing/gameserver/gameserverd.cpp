// gameserverd: the game main-server double and the room-server doubles a
// scenario file names, as a program, for trying the lobby by hand and for
// tests that run it as a separate process. Prints where each listens:
//
//   gameserverd main listening on ADDRESS:PORT
//   gameserverd room N listening on ADDRESS:PORT
//
// then one flushed line per message received, its bytes in hex at the end,
// and one per connection closed:
//
//   frame main id=0x0002 size=80 uin=10001 bytes=5000020011270000...
//   frame room N id=0x2101 size=23 uin=10001 bytes=...
//   gone room N uin=10001
//
// Each SIGUSR1 sends the scenario's next [Push.N] message and prints
//
//   pushed N to COUNT
//
// It ends on SIGINT or SIGTERM, or when no connection or message has come
// for the idle time.
//
//   gameserverd --scenario FILE [--idle SECONDS]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "testing/common/DaemonMain.h"
#include "testing/gameserver/Scenario.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: gameserverd --scenario FILE [--idle SECONDS]\n");
  return 2;
}

std::mutex g_printMutex;

void PrintFrame(const std::string& server, const gameserver::Frame& f) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : f.bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  std::lock_guard<std::mutex> lock(g_printMutex);
  std::printf("frame %s id=0x%04X size=%u uin=%u bytes=%s\n", server.c_str(), static_cast<unsigned>(f.id),
              static_cast<unsigned>(f.size), static_cast<unsigned>(f.uin), hex.c_str());
  std::fflush(stdout);
}

void PrintGone(const std::string& server, uint32_t uin) {
  std::lock_guard<std::mutex> lock(g_printMutex);
  std::printf("gone %s uin=%u\n", server.c_str(), static_cast<unsigned>(uin));
  std::fflush(stdout);
}

volatile std::sig_atomic_t g_pushesAsked = 0;
void OnPushSignal(int) { g_pushesAsked = g_pushesAsked + 1; }

std::string Dotted(uint32_t hostOrder) {
  return std::to_string(hostOrder >> 24) + "." + std::to_string((hostOrder >> 16) & 0xFF) + "." +
         std::to_string((hostOrder >> 8) & 0xFF) + "." + std::to_string(hostOrder & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath;
  long idle = 300;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc) {
      scenarioPath = argv[++i];
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
      if (!testing_support::ReadNumber(argv[++i], 1, 86400, idle)) return Usage();
    } else {
      return Usage();
    }
  }
  if (scenarioPath.empty()) return Usage();
  // The profile reader takes a relative path as one of the program's own
  // files: a path given here is the working folder's.
  if (scenarioPath[0] != '/') {
    char folder[4096];
    if (::getcwd(folder, sizeof folder)) scenarioPath = std::string(folder) + "/" + scenarioPath;
  }

  gameserver::Scenario scenario;
  std::string error;
  if (!gameserver::LoadScenario(scenarioPath, scenario, error)) {
    std::fprintf(stderr, "gameserverd: %s\n", error.c_str());
    return 1;
  }
  gameserver::GameServers servers;
  if (!servers.Start(scenario, error, PrintFrame, PrintGone)) {
    std::fprintf(stderr, "gameserverd: %s\n", error.c_str());
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(g_printMutex);
    for (size_t i = 0; i < servers.Rooms().size(); ++i) {
      const auto& room = servers.Rooms()[i];
      std::printf("gameserverd room %ld listening on %s:%u\n", servers.RoomNumbers()[i], Dotted(room->Address()).c_str(),
                  static_cast<unsigned>(room->Port()));
    }
    std::printf("gameserverd main listening on %s:%u\n", Dotted(servers.Main().Address()).c_str(),
                static_cast<unsigned>(servers.Main().Port()));
    std::fflush(stdout);
  }

  std::signal(SIGUSR1, OnPushSignal);
  // The idle check runs on this thread every tenth of a second: the pushes
  // asked for since go out there.
  std::sig_atomic_t pushesDone = 0;
  long pushNumber = 0;
  testing_support::RunUntilStoppedOrIdle(
      [&] {
        while (pushesDone != g_pushesAsked) {
          ++pushesDone;
          size_t sent = 0;
          if (!servers.PushNext(&sent)) continue;
          std::lock_guard<std::mutex> lock(g_printMutex);
          std::printf("pushed %ld to %zu\n", ++pushNumber, sent);
          std::fflush(stdout);
        }
        return servers.LastActivity();
      },
      idle);
  servers.Stop();
  std::printf("gameserverd stopped\n");
  std::fflush(stdout);
  return 0;
}
