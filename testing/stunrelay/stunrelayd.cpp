// stunrelayd: the STUN server double, or with --relay the relay server
// double, as a program. Listens on the 127.0.0.x address and port given (0:
// a free one) and prints the port on its first line; ends on SIGINT or
// SIGTERM, or when no datagram has come for the idle time.
//
//   stunrelayd IP PORT [--idle SECONDS] [--silent | --error | --no-mapped | --family2] [--nth N]
//   stunrelayd IP PORT --relay [--idle SECONDS] [--silent | --error | --no-mapped | --cookie-not-first]
//                      [--loss P] [--hold P MS] [--duplicate P] [--seed N]
#include <cstdio>
#include <cstring>

#include "testing/common/DaemonMain.h"
#include "testing/stunrelay/RelayServerDouble.h"
#include "testing/stunrelay/StunServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: stunrelayd IP PORT [--idle SECONDS] [--silent | --error | --no-mapped | --family2] "
               "[--nth N]\n"
               "       stunrelayd IP PORT --relay [--idle SECONDS] [--silent | --error | --no-mapped | "
               "--cookie-not-first] [--loss P] [--hold P MS] [--duplicate P] [--seed N]\n");
  return 2;
}

// A probability in percent.
bool ReadPercent(const char* text, double& out) {
  // Only whole percents from 0 to 100 pass: "25" gives 0.25. A refused text returns before out is
  // written, so the caller's value stays.
  long v = 0;
  if (!ReadNumber(text, 0, 100, v)) return false;
  out = static_cast<double>(v) / 100.0;
  return true;
}

// main has already checked the address count and the port range. Options start at argv[4], because
// argv[1] to argv[3] are the address, the port and --relay itself.
int RunRelay(int argc, char** argv, long port) {
  long idleSeconds = 60;
  stunrelay::RelayAnswer answer = stunrelay::RelayAnswer::kAllocated;
  stunrelay::RelayImpairments imp;
  for (int i = 4; i < argc; ++i) {
    long n = 0;
    if (std::strcmp(argv[i], "--silent") == 0) {
      answer = stunrelay::RelayAnswer::kSilent;
    } else if (std::strcmp(argv[i], "--error") == 0) {
      answer = stunrelay::RelayAnswer::kError;
    } else if (std::strcmp(argv[i], "--no-mapped") == 0) {
      answer = stunrelay::RelayAnswer::kNoMapped;
    } else if (std::strcmp(argv[i], "--cookie-not-first") == 0) {
      answer = stunrelay::RelayAnswer::kCookieNotFirst;
    } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc && ReadNumber(argv[i + 1], 1, 86400, idleSeconds)) {
      // Steps over the value just read. A missing or out-of-range value makes its condition false,
      // so the option falls through the whole chain to Usage.
      ++i;
    } else if (std::strcmp(argv[i], "--loss") == 0 && i + 1 < argc && ReadPercent(argv[i + 1], imp.loss)) {
      ++i;
    } else if (std::strcmp(argv[i], "--duplicate") == 0 && i + 1 < argc && ReadPercent(argv[i + 1], imp.duplicate)) {
      ++i;
    } else if (std::strcmp(argv[i], "--hold") == 0 && i + 2 < argc && ReadPercent(argv[i + 1], imp.holdFraction) &&
               ReadNumber(argv[i + 2], 0, 60000, n)) {
      // --hold takes two values, hence the step of 2: "--hold 10 200" gives holdFraction 0.1 and
      // holdMs 200.
      imp.holdMs = static_cast<int>(n);
      i += 2;
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc && ReadNumber(argv[i + 1], 0, 1L << 31, n)) {
      // The upper bound 1L << 31 is 2147483648, which a uint32_t still holds, so the cast loses
      // nothing.
      imp.seed = static_cast<uint32_t>(n);
      ++i;
    } else {
      return Usage();
    }
  }
  stunrelay::RelayServerDouble relay;
  // Answer and impairments are set before Start, so the very first datagram already meets them.
  relay.SetAnswer(answer);
  relay.SetImpairments(imp);
  if (!relay.Start(argv[1], static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "stunrelayd: cannot listen on %s:%ld (loopback addresses only)\n", argv[1], port);
    return 1;
  }
  std::printf("stunrelayd: listening on %s:%u\n", argv[1], relay.Port());
  // stdout is fully buffered when it goes to a pipe. Without the flush, a parent waiting for the
  // port line would get it only when the program ends.
  std::fflush(stdout);
  // Blocks until a signal or the idle limit. It is given a callable and not a time, because the
  // last activity moves on with each datagram.
  testing_support::RunUntilStoppedOrIdle([&] { return relay.LastActivity(); }, idleSeconds);
  relay.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  if (argc < 3 || !ReadNumber(argv[2], 0, 65535, port)) return Usage();
  // --relay counts only directly after the port. Further along, the loop below does not know it
  // and ends in Usage.
  if (argc > 3 && std::strcmp(argv[3], "--relay") == 0) return RunRelay(argc, argv, port);
  long idleSeconds = 60;
  long nth = 0;
  stunrelay::Answer answer = stunrelay::Answer::kMapped;
  // Switches are read from left to right into one variable, so of two answer switches the later
  // one wins.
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
  // Without --nth this passes 0, which answers every transmission.
  server.SetAnswerTransmission(static_cast<unsigned>(nth));
  if (!server.Start(argv[1], static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "stunrelayd: cannot listen on %s:%ld (loopback addresses only)\n", argv[1], port);
    return 1;
  }
  // Prints the port the server reports and not the argument, which may have been 0 for a free one.
  std::printf("stunrelayd: listening on %s:%u\n", argv[1], server.Port());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return server.LastActivity(); }, idleSeconds);
  server.Stop();
  return 0;
}
