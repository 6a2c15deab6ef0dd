// relayserverd: the relay server double as a program, for trying the relay
// path by hand. Listens on 127.0.0.1 at the port given (data on an ephemeral
// port it prints); ends on SIGINT or SIGTERM, or when no datagram has come for
// the idle time. The impairments apply to the data it forwards: percentages
// dropped, sent twice, held back (for MS milliseconds), drawn from the seed.
//
//   relayserverd PORT [--idle SECONDS] [--refuse] [--drop PERCENT] [--dup PERCENT]
//                [--hold PERCENT:MS] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/common/DaemonMain.h"
#include "testing/relayserver/RelayServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: relayserverd PORT [--idle SECONDS] [--refuse] [--drop PERCENT] [--dup PERCENT]"
               " [--hold PERCENT:MS] [--seed N]\n");
  return 2;
}

// "PERCENT:MS", both whole numbers.
bool ReadHold(const char* text, long& percent, long& ms) {
  const char* colon = std::strchr(text, ':');
  if (!colon) return false;
  const std::string head(text, static_cast<size_t>(colon - text));
  return ReadNumber(head.c_str(), 0, 100, percent) && ReadNumber(colon + 1, 0, 60000, ms);
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  if (argc < 2 || !ReadNumber(argv[1], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  bool refuse = false;
  long drop = 0, dup = 0, hold = 0, holdMs = 0, seed = 1;
  for (int i = 2; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--refuse") == 0) {
      refuse = true;
    } else if (std::strcmp(argv[i], "--idle") == 0 && more && ReadNumber(argv[i + 1], 1, 86400, idleSeconds)) {
      ++i;
    } else if (std::strcmp(argv[i], "--drop") == 0 && more && ReadNumber(argv[i + 1], 0, 100, drop)) {
      ++i;
    } else if (std::strcmp(argv[i], "--dup") == 0 && more && ReadNumber(argv[i + 1], 0, 100, dup)) {
      ++i;
    } else if (std::strcmp(argv[i], "--hold") == 0 && more && ReadHold(argv[i + 1], hold, holdMs)) {
      ++i;
    } else if (std::strcmp(argv[i], "--seed") == 0 && more && ReadNumber(argv[i + 1], 0, 4294967295L, seed)) {
      ++i;
    } else {
      return Usage();
    }
  }
  relayserver::RelayServerDouble server;
  server.SetRefuse(refuse);
  relayserver::RelayImpairments impairments;
  impairments.loss = drop / 100.0;
  impairments.duplicate = dup / 100.0;
  impairments.holdFraction = hold / 100.0;
  impairments.holdMs = static_cast<int>(holdMs);
  impairments.seed = static_cast<uint32_t>(seed);
  server.SetImpairments(impairments);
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
