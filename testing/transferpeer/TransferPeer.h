// One side of a file transfer as a headless program: it signs in to the IM
// server through ChannelHost, registers the transfer service and either
// offers one file to the peer or takes the peer's offer, saving it (resuming
// from what the file holds with `resume`). Its transfer window prints one
// flushed line per channel code and per progress report:
//
//   login RESULT          the log-in's result (0: signed in)
//   contacts N            the contact list has come (offers are taken from now on)
//   offer NAME SIZE       the peer's offer (receiving side)
//   code N                a channel event of the endpoint (1..8, 101, 102)
//   progress BYTES PERCENT
//   resume OFFSET         the receiver's first acknowledgement (sending side):
//                         where the file goes on from
//   complete | aborted REASON | ended
//
// With `cutAfter` N the sending side passes no data block after the N-th to
// its channel, as a peer that is cut off mid-transfer: the receiver is left
// holding exactly N blocks, and the test ends the peer's channel its own way
// (a frozen or killed process).
//
// Test equipment (like testing/imclient): made, driven and deleted on the
// thread of the Qt event loop. Finished runs there once, with the exit code:
// 0 the transfer completed, 1 no log-in, 3 out of time, 4 the transfer ended
// without completing.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/wintypes.h"

class CUDPSendFileProxy;

namespace transferpeer {

struct Options {
  std::string host = "127.0.0.1";
  WORD port = 0;
  DWORD uin = 0;
  std::string password;
  DWORD peer = 0;
  bool send = false;
  std::string file;  // the file to send, or the path to save to
  std::string note;
  bool resume = false;
  DWORD cutAfter = 0;  // sending side: no data block after this one goes out (0: all go)
  int limitSeconds = 120;
};

// Reads the command line; false (and a usage text in `error`) when it is not
// one of the two forms.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);

class TransferPeer {
 public:
  using Print = std::function<void(const std::string& line)>;

  TransferPeer(Options options, Print print, std::function<void(int code)> finished);
  ~TransferPeer();
  TransferPeer(const TransferPeer&) = delete;
  TransferPeer& operator=(const TransferPeer&) = delete;

  void Start();

 private:
  class Window;
  class Host;

  void OnLoggedIn(int result);
  void OnCode(CUDPSendFileProxy* endpoint, int code);
  void Finish(int code);

  Options m_options;
  Print m_print;
  std::function<void(int)> m_finished;
  std::string m_folder;
  std::unique_ptr<Window> m_window;
  std::unique_ptr<Host> m_host;
  bool m_complete = false;
  bool m_done = false;
  QTimer m_limit;
  QTimer m_linger;
};

}  // namespace transferpeer
