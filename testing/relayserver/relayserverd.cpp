// relayserverd: the relay server double as a program, for trying the relay
// path by hand. Listens on 127.0.0.1 at the port given (data on an ephemeral
// port it prints); ends on SIGINT or SIGTERM, or when no datagram has come for
// the idle time.
//
//   relayserverd PORT [--idle SECONDS] [--refuse]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "testing/relayserver/RelayServerDouble.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: relayserverd PORT [--idle SECONDS] [--refuse]\n");
  return 2;
}

bool ReadNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  if (argc < 2 || !ReadNumber(argv[1], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  bool refuse = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--refuse") == 0) {
      refuse = true;
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc && ReadNumber(argv[i + 1], 1, 86400, idleSeconds)) {
      ++i;
    } else {
      return Usage();
    }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  relayserver::RelayServerDouble server;
  server.SetRefuse(refuse);
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "relayserverd: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  std::printf("relayserverd: control 127.0.0.1:%u, data 127.0.0.1:%u\n", server.Port(), server.DataPort());
  std::fflush(stdout);
  while (!g_stop && std::chrono::steady_clock::now() - server.LastActivity() < std::chrono::seconds(idleSeconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  server.Stop();
  return 0;
}
