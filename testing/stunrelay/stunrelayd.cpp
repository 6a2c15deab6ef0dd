// stunrelayd: the STUN server double as a program, for trying the engine's
// STUN port by hand. Listens on the 127.0.0.x address and port given; ends on
// SIGINT or SIGTERM, or when no datagram has come for the idle time.
//
//   stunrelayd IP PORT [--idle SECONDS] [--silent | --error | --no-mapped | --family2] [--nth N]
#include <cstdio>
#include <cstring>

#include "testing/common/DaemonMain.h"
#include "testing/stunrelay/StunServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: stunrelayd IP PORT [--idle SECONDS] [--silent | --error | --no-mapped | --family2] "
               "[--nth N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  if (argc < 3 || !ReadNumber(argv[2], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  long nth = 0;
  stunrelay::Answer answer = stunrelay::Answer::kMapped;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--silent") == 0) {
      answer = stunrelay::Answer::kSilent;
    } else if (std::strcmp(argv[i], "--error") == 0) {
      answer = stunrelay::Answer::kError500;
    } else if (std::strcmp(argv[i], "--no-mapped") == 0) {
      answer = stunrelay::Answer::kNoMapped;
    } else if (std::strcmp(argv[i], "--family2") == 0) {
      answer = stunrelay::Answer::kFamily2;
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc && ReadNumber(argv[i + 1], 1, 86400, idleSeconds)) {
      ++i;
    } else if (std::strcmp(argv[i], "--nth") == 0 && i + 1 < argc && ReadNumber(argv[i + 1], 0, 1000, nth)) {
      ++i;
    } else {
      return Usage();
    }
  }
  stunrelay::StunServerDouble server;
  server.SetAnswer(answer);
  server.SetAnswerTransmission(static_cast<unsigned>(nth));
  if (!server.Start(argv[1], static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "stunrelayd: cannot listen on %s:%ld (loopback addresses only)\n", argv[1], port);
    return 1;
  }
  std::printf("stunrelayd: listening on %s:%u\n", argv[1], server.Port());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return server.LastActivity(); }, idleSeconds);
  server.Stop();
  return 0;
}
