// imserverd: the IM server double as a program, for trying the IM protocol by
// hand. Listens on 127.0.0.1 (or the 127.0.0.N given) at the port given; ends on SIGINT or SIGTERM, or
// when no datagram has come for the idle time. Each --account adds a test
// account ("UIN:PASSWORD"); --nickname names the profile of one added before
// ("UIN:NICKNAME", GBK bytes as given). Every account has the others as
// contacts; --auth gives one of them its authorisation mode ("UIN:MODE",
// 0 anyone may add it, 1 after verification, 2 nobody). Each --room
// ("ID:TYPE:HOST:PORT[:NAME]", the name in GBK bytes as given, "Room ID"
// without one) is named in every log-in's room list, and entering it is
// granted with that room server's address and port. Prints one line per
// request it handles: command, seq, number and the fields it decodes.
//
//   imserverd PORT [--idle SECONDS] [--drop PERCENT] [--dup PERCENT]
//             [--delay MS] [--seed N] [--account UIN:PASSWORD]... [--nickname UIN:NICKNAME]...
//             [--auth UIN:MODE]... [--room ID:TYPE:HOST:PORT[:NAME]]... [--address 127.0.0.N]
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "testing/common/DaemonMain.h"
#include "testing/imserver/ImServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: imserverd PORT [--idle SECONDS] [--drop PERCENT] [--dup PERCENT] "
               "[--delay MS] [--seed N] [--account UIN:PASSWORD]... [--nickname UIN:NICKNAME]... "
               "[--auth UIN:MODE]... [--room ID:TYPE:HOST:PORT[:NAME]]... [--address 127.0.0.N]\n");
  return 2;
}

bool ReadAccount(const char* text, imserver::Account& account) {
  const char* colon = std::strchr(text, ':');
  if (!colon) return false;
  long uin = 0;
  if (!ReadNumber(std::string(text, colon).c_str(), 1, 0xFFFFFFFFL, uin)) return false;
  account.uin = static_cast<uint32_t>(uin);
  account.password = colon + 1;
  return true;
}

// ID:TYPE:HOST:PORT[:NAME]; HOST an IPv4 address in dots, the name the rest.
bool ReadRoom(const char* text, imserver::Room& room) {
  const std::string all = text;
  std::string parts[4];
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t colon = all.find(':', at);
    if (colon == std::string::npos) {
      if (i < 3) return false;
      parts[i] = all.substr(at);
      at = all.size();
      break;
    }
    parts[i] = all.substr(at, colon - at);
    at = colon + 1;
  }
  long id = 0, type = 0, port = 0;
  in_addr address{};
  if (!ReadNumber(parts[0].c_str(), 1, 0xFFFFFFFFL, id) || !ReadNumber(parts[1].c_str(), 0, 65535, type) ||
      ::inet_pton(AF_INET, parts[2].c_str(), &address) != 1 || !ReadNumber(parts[3].c_str(), 1, 65535, port))
    return false;
  room.id = static_cast<uint32_t>(id);
  room.type = static_cast<uint16_t>(type);
  room.serverIp = ntohl(address.s_addr);
  room.serverPort = static_cast<uint16_t>(port);
  room.name = at < all.size() ? all.substr(at) : "Room " + parts[0];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  long port = 0;
  if (!ReadNumber(argv[1], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  imserver::Switches switches;
  imserver::ImServerDouble server;
  std::map<uint32_t, imserver::Account> accounts;
  std::string address = "127.0.0.1";
  for (int i = 2; i < argc; ++i) {
    long value = 0;
    if (i + 1 >= argc) return Usage();
    const char* option = argv[i];
    const char* text = argv[++i];
    imserver::Account account;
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
    } else if (std::strcmp(option, "--address") == 0) {
      address = text;
    } else if (std::strcmp(option, "--account") == 0 && ReadAccount(text, account)) {
      accounts[account.uin] = account;
    } else if (std::strcmp(option, "--nickname") == 0 && ReadAccount(text, account) &&
               accounts.count(account.uin) != 0) {
      accounts[account.uin].nickname = account.password;
    } else if (std::strcmp(option, "--auth") == 0 && ReadAccount(text, account) && accounts.count(account.uin) != 0 &&
               ReadNumber(account.password.c_str(), 0, 2, value)) {
      accounts[account.uin].authMode = static_cast<uint8_t>(value);
    } else if (imserver::Room room; std::strcmp(option, "--room") == 0 && ReadRoom(text, room)) {
      server.AddRoom(room);
    } else {
      return Usage();
    }
  }

  for (const auto& [uin, account] : accounts) server.AddAccount(account);

  server.SetSwitches(switches);
  // One line per request handled, so a session can be followed as it runs.
  server.SetRequestListener([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!server.Start(static_cast<uint16_t>(port), address.c_str())) {
    std::fprintf(stderr, "imserverd: cannot listen on %s:%ld\n", address.c_str(), port);
    return 1;
  }
  std::printf("imserverd listening on %s:%u\n", address.c_str(), server.Port());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return server.LastActivity(); }, idleSeconds);
  server.Stop();
  return 0;
}
