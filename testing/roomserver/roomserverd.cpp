// roomserverd: the room server double as a program, for trying the room
// protocol by hand. Listens on 127.0.0.1 at the port given; ends on SIGINT or
// SIGTERM, or when no datagram has come for the idle time.
//
//   roomserverd PORT [--idle SECONDS] [--drop PERCENT] [--dup PERCENT]
//               [--delay MS] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testing/common/DaemonMain.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: roomserverd PORT [--idle SECONDS] [--drop PERCENT] [--dup PERCENT] "
               "[--delay MS] [--seed N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  long port = 0;
  if (!ReadNumber(argv[1], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  roomserver::Switches switches;
  for (int i = 2; i < argc; ++i) {
    long value = 0;
    if (i + 1 >= argc) return Usage();
    const char* option = argv[i];
    const char* text = argv[++i];
    if (std::strcmp(option, "--idle") == 0 && ReadNumber(text, 1, 86400, value)) {
      idleSeconds = value;
    } else if (std::strcmp(option, "--drop") == 0 && ReadNumber(text, 0, 100, value)) {
      switches.dropPercent = static_cast<int>(value);
    } else if (std::strcmp(option, "--dup") == 0 && ReadNumber(text, 0, 100, value)) {
      switches.duplicatePercent = static_cast<int>(value);
    } else if (std::strcmp(option, "--delay") == 0 && ReadNumber(text, 0, 60000, value)) {
      switches.delayMs = static_cast<unsigned>(value);
    } else if (std::strcmp(option, "--seed") == 0 && ReadNumber(text, 0, 0x7FFFFFFF, value)) {
      switches.seed = static_cast<unsigned>(value);
    } else {
      return Usage();
    }
  }

  roomserver::RoomServerDouble server;
  server.SetSwitches(switches);
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "roomserverd: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  std::printf("roomserverd listening on 127.0.0.1:%u\n", server.Port());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return server.LastActivity(); }, idleSeconds);
  server.Stop();
  return 0;
}
