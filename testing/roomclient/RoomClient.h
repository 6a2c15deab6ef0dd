// RoomClient: the headless room client behind the roomclient program. It
// opens one room connection through ConnectionManager, takes message 2035 in
// a window of its own the way the IM client does, prints every listener call
// through a PrintingListener and runs the commands typed one per line.
//
// Lives on the UI thread (the thread of the Qt application object); Command
// runs there too. Test equipment, not a feature of the suite.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"
#include "testing/roomclient/PrintingListener.h"
#include "testing/roomclient/RoomDecoder.h"

class ChatConnection;

namespace roomclient {

struct Options {
  std::string host;
  unsigned port = 0;
  DWORD room = 0;
  WORD type = 0;
  DWORD uin = 0;
  std::string digest;  // 32 hexadecimal characters, sent as the first log-on text
  std::string nick;    // UTF-8, sent as the second log-on text
  std::string decodeDir;  // when set: the members' media decoded into it
};

// Reads --server HOST:PORT --room ROOMID --type 1|2 --uin UIN [--digest HEX32]
// [--nick NAME] [--decode DIR]. False with a reason when something is missing or wrong.
bool ParseArgs(const std::vector<std::string>& args, Options& options, std::string& error);

class RoomClient : public CWnd {
 public:
  // `out` takes the listener's lines, `err` the answers to commands.
  RoomClient(const Options& options, std::function<void(const std::string&)> out,
             std::function<void(const std::string&)> err);
  ~RoomClient() override;

  // Makes the window and the connection and opens it. False when the room
  // type is not known.
  bool Start();
  // Runs one command line; false for quit.
  bool Command(const std::string& line);
  // From any thread: the line is run on the UI thread; after quit, `onQuit`
  // is called there.
  void Enqueue(const std::string& line);
  std::function<void()> onQuit;
  ChatConnection* Connection() const { return m_connection; }
  PrintingListener& Listener() { return m_listener; }

 private:
  int OpenRoom();
  // The room requests, each by its name in lower case; false for another name.
  bool Request(const std::string& name, const std::string& rest);
  void Answer(const std::string& command, int result);

  std::mutex m_inputLock;
  std::deque<std::string> m_input;
  Options m_options;
  std::function<void(const std::string&)> m_err;
  PrintingListener m_listener;
  std::unique_ptr<RoomDecoder> m_decoder;
  ChatConnection* m_connection = nullptr;
};

}  // namespace roomclient
