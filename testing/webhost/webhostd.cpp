// webhostd: the web host double as a program, for trying uploads by hand.
// Listens on 127.0.0.1 (or the 127.0.0.N given) at the port given, a free
// one by default, and prints the port it took. Ends on SIGINT or SIGTERM, or
// when nothing has happened for the idle time. Every request is printed as
// lines: "request METHOD PATH", then "field NAME VALUE" for each plain form
// field and "file NAME FILENAME SIZE" for each file part, then "end".
//
//   webhostd [--port N] [--address 127.0.0.N] [--idle SECONDS]
//            [--reply PATH STATUS CONTENT-TYPE BODY]... [--stall PATH]...
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "testing/common/DaemonMain.h"
#include "testing/webhost/WebHostDouble.h"

namespace {

using testing_support::ReadNumber;

int Usage() {
  std::fprintf(stderr,
               "usage: webhostd [--port N] [--address 127.0.0.N] [--idle SECONDS] "
               "[--reply PATH STATUS CONTENT-TYPE BODY]... [--stall PATH]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  long idleSeconds = 60;
  std::string address = "127.0.0.1";
  webhost::WebHostDouble host;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    long value = 0;
    if (std::strcmp(option, "--reply") == 0 && i + 4 < argc) {
      webhost::Reply reply;
      if (!ReadNumber(argv[i + 2], 100, 999, value)) return Usage();
      reply.status = static_cast<int>(value);
      reply.contentType = argv[i + 3];
      reply.body = argv[i + 4];
      host.SetReply(argv[i + 1], reply);
      i += 4;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* text = argv[++i];
    if (std::strcmp(option, "--port") == 0 && ReadNumber(text, 0, 65535, value)) {
      port = value;
    } else if (std::strcmp(option, "--idle") == 0 && ReadNumber(text, 1, 86400, value)) {
      idleSeconds = value;
    } else if (std::strcmp(option, "--address") == 0) {
      address = text;
    } else if (std::strcmp(option, "--stall") == 0) {
      webhost::Reply reply;
      reply.stall = true;
      host.SetReply(text, reply);
    } else {
      return Usage();
    }
  }

  std::mutex printing;
  host.OnRequest([&printing](const webhost::Request& request) {
    std::lock_guard<std::mutex> lock(printing);
    std::printf("request %s %s\n", request.method.c_str(), request.path.c_str());
    for (const webhost::FormField& field : request.fields) {
      if (field.fileName.empty())
        std::printf("field %s %s\n", field.name.c_str(), field.bytes.c_str());
      else
        std::printf("file %s %s %zu\n", field.name.c_str(), field.fileName.c_str(), field.bytes.size());
    }
    std::printf("end\n");
    std::fflush(stdout);
  });
  if (!host.Start(static_cast<uint16_t>(port), address)) {
    std::fprintf(stderr, "webhostd: cannot listen on %s:%ld\n", address.c_str(), port);
    return 1;
  }
  std::printf("webhostd listening on %s\n", host.HostPort().c_str());
  std::fflush(stdout);
  testing_support::RunUntilStoppedOrIdle([&] { return host.LastActivity(); }, idleSeconds);
  host.Stop();
  return 0;
}
