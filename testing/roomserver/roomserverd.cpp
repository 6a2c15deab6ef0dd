// roomserverd: the room server double as a program, for trying the room
// protocol by hand. Listens on 127.0.0.1 (or the loopback address --ip names)
// at the port given; ends on SIGINT or SIGTERM, or when no datagram has come
// for the idle time. With --type it answers log-ons with the reply of that
// room type; --room runs that room with its members (and needs --type);
// --media names the media server a room of type 2 sends its members to;
// --balance gives a user money and gift money, which gifts then change;
// --trace 1 prints "command NUMBER" for each numbered client packet as it
// comes (each once), so that a test can see what reached the server.
//
//   roomserverd PORT [--ip 127.0.0.N] [--idle SECONDS] [--drop PERCENT]
//               [--dup PERCENT] [--delay MS] [--seed N] [--type 1|2]
//               [--room ID] [--media HOST:PORT] [--balance UIN:MONEY:RECEIVED]...
//               [--trace 0|1]
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/common/DaemonMain.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: roomserverd PORT [--ip 127.0.0.N] [--idle SECONDS] [--drop PERCENT] [--dup PERCENT] "
               "[--delay MS] [--seed N] [--type 1|2] [--room ID] [--media HOST:PORT] "
               "[--balance UIN:MONEY:RECEIVED]... [--trace 0|1]\n");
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

// A dotted IPv4 address within 127.0.0.0/8 (the double never leaves the
// machine); `address` in host order.
bool ReadLoopback(const std::string& text, uint32_t& address) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = ntohl(parsed.s_addr);
  return (address >> 24) == 127;
}

// HOST:PORT with a loopback host and a port other than 0.
bool ReadMedia(const char* text, uint32_t& address, uint16_t& port) {
  const std::string value(text);
  const size_t colon = value.rfind(':');
  long number = 0;
  if (colon == std::string::npos || !ReadLoopback(value.substr(0, colon), address) ||
      !ReadNumber(value.substr(colon + 1).c_str(), 1, 65535, number))
    return false;
  port = static_cast<uint16_t>(number);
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
  roomserver::LogonReply reply;
  std::string ip = "127.0.0.1";
  long room = 0;
  bool trace = false;
  for (int i = 2; i < argc; ++i) {
    long value = 0;
    if (i + 1 >= argc) return Usage();
    const char* option = argv[i];
    const char* text = argv[++i];
    uint32_t address = 0;
    if (std::strcmp(option, "--ip") == 0 && ReadLoopback(text, address)) {
      ip = text;
    } else if (std::strcmp(option, "--idle") == 0 && ReadNumber(text, 1, 86400, value)) {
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
      reply.roomType = static_cast<int>(value);
    } else if (std::strcmp(option, "--trace") == 0 && ReadNumber(text, 0, 1, value)) {
      trace = value == 1;
    } else if (std::strcmp(option, "--room") == 0 && ReadNumber(text, 1, 0x7FFFFFFF, value)) {
      room = value;
    } else if (uint16_t mediaPort = 0; std::strcmp(option, "--media") == 0 && ReadMedia(text, address, mediaPort)) {
      reply.mediaPort = mediaPort;
      reply.mediaServers = {{address, 0}};
    } else if (uint32_t user = 0; std::strcmp(option, "--balance") == 0) {
      uint64_t money = 0;
      uint64_t received = 0;
      if (!ReadBalance(text, user, money, received)) return Usage();
      server.SetBalance(user, money, received);
    } else {
      return Usage();
    }
  }

  // A room run by the double answers its log-ons: it needs its type.
  if (room != 0 && reply.roomType == 0) return Usage();
  server.SetLogonReply(reply);
  if (room != 0) server.HostRoom(static_cast<uint32_t>(room));
  server.SetSwitches(switches);
  if (!server.Start(static_cast<uint16_t>(port), ip.c_str())) {
    std::fprintf(stderr, "roomserverd: cannot listen on %s:%ld\n", ip.c_str(), port);
    return 1;
  }
  std::printf("roomserverd listening on %s:%u\n", ip.c_str(), server.Port());
  std::fflush(stdout);
  size_t traced = 0;
  testing_support::RunUntilStoppedOrIdle(
      [&] {
        if (trace) {
          const std::vector<roomserver::ClientCommand> commands = server.Commands();
          for (; traced < commands.size(); ++traced) std::printf("command %u\n", commands[traced].command);
          std::fflush(stdout);
        }
        return server.LastActivity();
      },
      idleSeconds);
  server.Stop();
  return 0;
}
