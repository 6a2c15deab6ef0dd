// webhostd: the web host double as a program, for trying uploads and
// downloads by hand. Listens on 127.0.0.1 (or the 127.0.0.N given) at the
// port given, a free one by default, and prints "webhostd listening on
// ADDRESS:PORT"; with --ftp also "webhostd ftp on ADDRESS:PORT". Ends on
// SIGINT or SIGTERM, or when nothing has happened for the idle time. Every
// request is printed as lines: "request METHOD PATH", with --headers then
// "header NAME: VALUE" for each header as sent, then "field NAME VALUE" for
// each plain form field and "file NAME FILENAME SIZE" for each file part,
// then "end". Every FTP command is printed as "ftp LINE" (a password as
// "PASS ***").
//
//   webhostd [--port N] [--address 127.0.0.N] [--idle SECONDS] [--headers]
//            [--reply PATH STATUS CONTENT-TYPE BODY]... [--stall PATH]...
//            [--root DIR] [--ignore-range] [--status PATH CODE]...
//            [--close-after N | --stall-after N] [--cut-times K]
//            [--no-length PATH]... [--short PATH N]...
//            [--ftp] [--ftp-port N] [--refuse-rest] [--pictures DIR]
//
// --root serves the files of DIR by GET (Range honoured unless
// --ignore-range); --status answers one file with another status;
// --no-length answers PATH without a Content-Length, ending the body by
// closing; --short announces PATH's whole length and closes N bytes early.
// --close-after and --stall-after cut bodies after N bytes, for the first K
// responses with --cut-times (every one by default). --pictures makes it the
// picture host: a POST of "/upfile.aspx" keeps its "upfile" part in DIR under
// a new name (its request printed as any other) and DIR's files are served.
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
               "usage: webhostd [--port N] [--address 127.0.0.N] [--idle SECONDS] [--headers] "
               "[--reply PATH STATUS CONTENT-TYPE BODY]... [--stall PATH]... [--root DIR] [--ignore-range] "
               "[--status PATH CODE]... [--close-after N | --stall-after N] [--cut-times K] "
               "[--no-length PATH]... [--short PATH N]... "
               "[--ftp] [--ftp-port N] [--refuse-rest] [--pictures DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  long idleSeconds = 60;
  std::string address = "127.0.0.1";
  webhost::WebHostDouble host;
  bool printHeaders = false;
  bool ftp = false;
  long ftpPort = 0;
  webhost::BodyCut cut;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    long value = 0;
    if (std::strcmp(option, "--headers") == 0) {
      printHeaders = true;
      continue;
    }
    if (std::strcmp(option, "--ignore-range") == 0) {
      host.SetIgnoreRange(true);
      continue;
    }
    if (std::strcmp(option, "--ftp") == 0) {
      ftp = true;
      continue;
    }
    if (std::strcmp(option, "--refuse-rest") == 0) {
      host.SetRefuseRest(true);
      continue;
    }
    if (std::strcmp(option, "--no-length") == 0 && i + 1 < argc) {
      host.SetBodyLength(argv[i + 1], webhost::BodyLength::kUntold);
      i += 1;
      continue;
    }
    if (std::strcmp(option, "--short") == 0 && i + 2 < argc) {
      if (!ReadNumber(argv[i + 2], 1, 1L << 30, value)) return Usage();
      host.SetBodyLength(argv[i + 1], webhost::BodyLength::kShort, static_cast<size_t>(value));
      i += 2;
      continue;
    }
    if (std::strcmp(option, "--status") == 0 && i + 2 < argc) {
      if (!ReadNumber(argv[i + 2], 100, 999, value)) return Usage();
      host.SetStatus(argv[i + 1], static_cast<int>(value));
      i += 2;
      continue;
    }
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
    } else if (std::strcmp(option, "--root") == 0) {
      host.SetRoot(text);
    } else if (std::strcmp(option, "--pictures") == 0) {
      host.SetPictureHost(text);
    } else if (std::strcmp(option, "--close-after") == 0 && ReadNumber(text, 0, 1L << 30, value)) {
      cut.mode = webhost::BodyCut::kClose;
      cut.after = static_cast<size_t>(value);
    } else if (std::strcmp(option, "--stall-after") == 0 && ReadNumber(text, 0, 1L << 30, value)) {
      cut.mode = webhost::BodyCut::kStall;
      cut.after = static_cast<size_t>(value);
    } else if (std::strcmp(option, "--cut-times") == 0 && ReadNumber(text, 1, 1L << 30, value)) {
      cut.times = static_cast<int>(value);
    } else if (std::strcmp(option, "--ftp-port") == 0 && ReadNumber(text, 0, 65535, value)) {
      ftp = true;
      ftpPort = value;
    } else if (std::strcmp(option, "--stall") == 0) {
      webhost::Reply reply;
      reply.stall = true;
      host.SetReply(text, reply);
    } else {
      return Usage();
    }
  }

  host.SetBodyCut(cut);

  std::mutex printing;
  host.OnRequest([&printing, printHeaders](const webhost::Request& request) {
    std::lock_guard<std::mutex> lock(printing);
    std::printf("request %s %s\n", request.method.c_str(), request.path.c_str());
    if (printHeaders) {
      // The raw lines, so that spacing is shown as it was sent.
      size_t line = request.head.find("\r\n");
      while (line != std::string::npos && line + 2 < request.head.size()) {
        const size_t end = request.head.find("\r\n", line + 2);
        if (end == std::string::npos) break;
        std::printf("header %s\n", request.head.substr(line + 2, end - line - 2).c_str());
        line = end;
      }
    }
    for (const webhost::FormField& field : request.fields) {
      if (field.fileName.empty())
        std::printf("field %s %s\n", field.name.c_str(), field.bytes.c_str());
      else
        std::printf("file %s %s %zu\n", field.name.c_str(), field.fileName.c_str(), field.bytes.size());
    }
    std::printf("end\n");
    std::fflush(stdout);
  });
  host.OnFtpCommand([&printing](const std::string& line) {
    std::lock_guard<std::mutex> lock(printing);
    const bool password = line.size() >= 5 && (line.compare(0, 5, "PASS ") == 0 || line.compare(0, 5, "pass ") == 0);
    std::printf("ftp %s\n", password ? "PASS ***" : line.c_str());
    std::fflush(stdout);
  });
  if (!host.Start(static_cast<uint16_t>(port), address)) {
    std::fprintf(stderr, "webhostd: cannot listen on %s:%ld\n", address.c_str(), port);
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(printing);
    std::printf("webhostd listening on %s\n", host.HostPort().c_str());
    std::fflush(stdout);
  }
  if (ftp) {
    if (!host.StartFtp(static_cast<uint16_t>(ftpPort))) {
      std::fprintf(stderr, "webhostd: cannot listen for FTP on %s:%ld\n", address.c_str(), ftpPort);
      host.Stop();
      return 1;
    }
    std::lock_guard<std::mutex> lock(printing);
    std::printf("webhostd ftp on %s:%u\n", address.c_str(), static_cast<unsigned>(host.FtpPort()));
    std::fflush(stdout);
  }
  testing_support::RunUntilStoppedOrIdle([&] { return host.LastActivity(); }, idleSeconds);
  host.Stop();
  return 0;
}
