// roomserverd: the room server double as a program, for trying the room
// protocol by hand. Listens on 127.0.0.1 at the port given; ends on SIGINT or
// SIGTERM, or when no datagram has come for the idle time. With --type it
// answers log-ons with the reply of that room type; --balance gives a user
// money and gift money, which gifts then change.
//
//   roomserverd PORT [--idle SECONDS] [--drop PERCENT] [--dup PERCENT]
//               [--delay MS] [--seed N] [--type 1|2]
//               [--balance UIN:MONEY:RECEIVED]...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/common/DaemonMain.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: roomserverd PORT [--idle SECONDS] [--drop PERCENT] [--dup PERCENT] "
               "[--delay MS] [--seed N] [--type 1|2] [--balance UIN:MONEY:RECEIVED]...\n");
  return 2;
}

// UIN:MONEY:RECEIVED, each a decimal number.
bool ReadBalance(const char* text, uint32_t& user, uint64_t& money, uint64_t& received) {
  unsigned long long values[3] = {};
  const char* at = text;
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    if (*at < '0' || *at > '9') return false;
    values[i] = std::strtoull(at, &end, 10);
    if (end == at || (i < 2 && *end != ':') || (i == 2 && *end != '\0')) return false;
    at = end + 1;
  }
  if (values[0] == 0 || values[0] > 0xFFFFFFFFull) return false;
  user = static_cast<uint32_t>(values[0]);
  money = values[1];
  received = values[2];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  long port = 0;
  if (!ReadNumber(argv[1], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  roomserver::Switches switches;
  roomserver::RoomServerDouble server;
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
    } else if (std::strcmp(option, "--type") == 0 && ReadNumber(text, 1, 2, value)) {
      roomserver::LogonReply reply;
      reply.roomType = static_cast<int>(value);
      server.SetLogonReply(reply);
    } else if (uint32_t user = 0; std::strcmp(option, "--balance") == 0) {
      uint64_t money = 0;
      uint64_t received = 0;
      if (!ReadBalance(text, user, money, received)) return Usage();
      server.SetBalance(user, money, received);
    } else {
      return Usage();
    }
  }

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
