// transferpeer: one side of a file transfer between two clients, for tests
// and for trying the transfer by hand. Signs in to the IM server (a loopback
// address), then sends FILE to the peer or takes the peer's offer into PATH,
// printing one line per channel code and progress report (see TransferPeer.h).
//
//   transferpeer --server HOST:PORT --uin U --password P --peer V
//                (--send FILE [--note TEXT] | --receive PATH [--resume])
//
// Exit codes: 0 complete, 1 no log-in, 2 bad arguments, 3 out of time (two
// minutes), 4 the transfer ended without completing. The password is never
// printed.
#include <QApplication>
#include <cstdio>
#include <string>

#include "testing/transferpeer/TransferPeer.h"

int main(int argc, char** argv) {
  transferpeer::Options options;
  std::string error;
  if (!transferpeer::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int code = 3;
  {
    transferpeer::TransferPeer peer(
        options,
        [](const std::string& line) {
          std::printf("%s\n", line.c_str());
          std::fflush(stdout);
        },
        [&code](int result) {
          code = result;
          QCoreApplication::exit(result);
        });
    peer.Start();
    QCoreApplication::exec();
  }
  return code;
}
