// transferpeer: one side of a file transfer between two clients, for tests
// and for trying the transfer by hand. Signs in to the IM server (a loopback
// address), then sends FILE to the peer or takes the peer's offer into PATH,
// printing one line per channel code and progress report (see TransferPeer.h).
//
//   transferpeer --server HOST:PORT --uin U --password P --peer V
//                (--send FILE [--note TEXT] [--cut-after BLOCKS] | --receive PATH [--resume])
//
// Exit codes: 0 complete, 1 no log-in, 2 bad arguments, 3 out of time (two
// minutes), 4 the transfer ended without completing, 5 ended by SIGTERM
// (signed out first). The password is never printed.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <string>

namespace {

int g_termPipe[2] = {-1, -1};

void OnTerm(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}

}  // namespace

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
    // SIGTERM ends the program the ordinary way, so it signs out and the
    // server does not keep a dead session of its number.
    std::unique_ptr<QSocketNotifier> term;
    if (::pipe(g_termPipe) == 0) {
      term = std::make_unique<QSocketNotifier>(g_termPipe[0], QSocketNotifier::Read);
      QObject::connect(term.get(), &QSocketNotifier::activated, [] { QCoreApplication::exit(5); });
      ::signal(SIGTERM, OnTerm);
    }
    peer.Start();
    code = QCoreApplication::exec();
  }
  return code;
}
