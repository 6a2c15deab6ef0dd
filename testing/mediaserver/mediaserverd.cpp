// mediaserverd: the media server double as a program, for trying the media
// channel by hand. Listens on 127.0.0.1 (or the loopback address --ip names)
// at the port given; ends on SIGINT or SIGTERM, or when no datagram has come
// for the idle time.
//
//   mediaserverd PORT [--ip 127.0.0.N] [--idle SECONDS] [--probes N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "testing/common/DaemonMain.h"
#include "testing/mediaserver/MediaServerDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr, "usage: mediaserverd PORT [--ip 127.0.0.N] [--idle SECONDS] [--probes N]\n");
  return 2;
}

// A dotted IPv4 address within 127.0.0.0/8: the double never leaves the machine.
bool IsLoopback(const char* text) {
  in_addr parsed{};
  return ::inet_pton(AF_INET, text, &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  long port = 0;
  if (!ReadNumber(argv[1], 0, 65535, port)) return Usage();
  long idleSeconds = 60;
  mediaserver::Switches switches;
  std::string ip = "127.0.0.1";
  for (int i = 2; i < argc; ++i) {
    long value = 0;
    if (i + 1 >= argc) return Usage();
    const char* option = argv[i];
    const char* text = argv[++i];
    if (std::strcmp(option, "--ip") == 0 && IsLoopback(text)) {
      ip = text;
    } else if (std::strcmp(option, "--idle") == 0 && ReadNumber(text, 1, 86400, value)) {
      idleSeconds = value;
    } else if (std::strcmp(option, "--probes") == 0 && ReadNumber(text, 0, 1000000, value)) {
      switches.probeAnswers = static_cast<int>(value);
    } else {
      return Usage();
    }
  }

  mediaserver::MediaServerDouble server;
  server.SetSwitches(switches);
  if (!server.Start(static_cast<uint16_t>(port), ip.c_str())) {
    std::fprintf(stderr, "mediaserverd: cannot listen on %s:%ld\n", ip.c_str(), port);
    return 1;
  }
  std::printf("mediaserverd listening on %s:%u\n", ip.c_str(), server.Port());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return server.LastActivity(); }, idleSeconds);
  server.Stop();
  return 0;
}
