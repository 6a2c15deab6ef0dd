// relayserverd: the relay server double as a program, for trying the relay
// path by hand. Listens on 127.0.0.1 at the port given (data on an ephemeral
// port it prints); ends on SIGINT or SIGTERM, or when no datagram has come for
// the idle time.
//
//   relayserverd PORT [--idle SECONDS] [--refuse]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testing/common/DaemonMain.h"
#include "testing/relayserver/RelayServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr, "usage: relayserverd PORT [--idle SECONDS] [--refuse]\n");
  return 2;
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
  relayserver::RelayServerDouble server;
  server.SetRefuse(refuse);
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "relayserverd: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  std::printf("relayserverd: control 127.0.0.1:%u, data 127.0.0.1:%u\n", server.Port(), server.DataPort());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return server.LastActivity(); }, idleSeconds);
  server.Stop();
  return 0;
}
