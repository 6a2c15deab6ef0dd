/*
 * Turns program arguments into Options, then runs one room connection from typed lines. Start
 * makes the window, registers the listener, creates the connection and opens it, in that order.
 * Enqueue puts a line in m_input under m_inputLock and posts a message; the window's handler takes
 * the line out on the UI thread and gives it to Command, which handles the few basic commands and
 * leaves the other names to Request. Results go to `err` through Answer, while what the room sends
 * goes through the listener to `out` and, with a decode folder set, also to the decoder.
 */
#include "testing/roomclient/RoomClient.h"

#include <cstdlib>
#include <sstream>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "platform/core/GbkText.h"

namespace roomclient {

namespace {

// Carries no data: both parameters are 0 and the line itself waits in m_input, so nothing has to
// be freed if the message is never handled.
constexpr UINT WM_ROOMCLIENT_COMMAND = WM_USER + 1;

// Stricter than strtoull, which would take blanks and a sign. With at most 19 digits the value
// cannot overflow 64 bits. `out` is written even when the result is false for being above `high`:
// "70000" with a limit of 65535 leaves 70000 in it.
bool Number(const std::string& text, unsigned long long high, unsigned long long& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
  out = std::strtoull(text.c_str(), nullptr, 10);
  return out <= high;
}

bool IsHex32(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// When the conversion fails the text goes on unchanged, so the room then gets the UTF-8 bytes and
// the command is not refused.
std::string Gbk(const std::string& utf8) {
  std::string gbk;
  if (!plat::Utf8ToGbk(utf8, gbk)) return utf8;
  return gbk;
}

}  // namespace

// Arguments are read in pairs, so a value may itself look like an option: `--nick --room` sets the
// nick to "--room". A repeated option overwrites the earlier one. On failure `options` keeps what
// was read so far, so the caller must not use it.
bool ParseArgs(const std::vector<std::string>& args, Options& options, std::string& error) {
  bool haveServer = false;
  bool haveRoom = false;
  bool haveUin = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Tested before the name is known, so an unknown option at the very end is reported as one
    // with a missing value.
    if (i + 1 >= args.size()) {
      error = "missing value of " + name;
      return false;
    }
    const std::string& value = args[++i];
    unsigned long long n = 0;
    if (name == "--server") {
      // The last colon splits the value, so a host may hold colons itself: "::1:5000" gives host
      // "::1" and port 5000. An empty host and port 0 are refused.
      const size_t colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0 || !Number(value.substr(colon + 1), 65535, n) || n == 0) {
        error = "--server wants HOST:PORT";
        return false;
      }
      options.host = value.substr(0, colon);
      options.port = static_cast<unsigned>(n);
      haveServer = true;
    } else if (name == "--room") {
      if (!Number(value, 0xFFFFFFFFULL, n)) {
        error = "--room wants a number";
        return false;
      }
      options.room = static_cast<DWORD>(n);
      haveRoom = true;
    } else if (name == "--type") {
      if (value != "1" && value != "2") {
        error = "--type wants 1 or 2";
        return false;
      }
      // The test above leaves only "1" or "2", so one digit is enough: '2' - '0' is 2.
      options.type = static_cast<WORD>(value[0] - '0');
    } else if (name == "--uin") {
      if (!Number(value, 0xFFFFFFFFULL, n)) {
        error = "--uin wants a number";
        return false;
      }
      options.uin = static_cast<DWORD>(n);
      haveUin = true;
    } else if (name == "--digest") {
      if (!IsHex32(value)) {
        error = "--digest wants 32 hexadecimal characters";
        return false;
      }
      options.digest = value;
    } else if (name == "--nick") {
      options.nick = value;
    } else if (name == "--decode") {
      if (value.empty()) {
        error = "--decode wants a folder";
        return false;
      }
      options.decodeDir = value;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  // Type needs no flag because 0 can never be read for it. Room and uin accept 0 as a value, so
  // only a flag shows that they were given.
  if (!haveServer || !haveRoom || !haveUin || options.type == 0) {
    error = "--server, --room, --type and --uin are needed";
    return false;
  }
  return true;
}

RoomClient::RoomClient(const Options& options, std::function<void(const std::string&)> out,
                       std::function<void(const std::string&)> err)
    : m_options(options), m_err(std::move(err)), m_listener(out) {
  if (!m_options.decodeDir.empty()) {
    m_decoder = std::make_unique<RoomDecoder>(m_options.decodeDir, out);
    // Set here, before Start registers the listener, so it is never replaced while media arrives.
    // It runs on the thread that delivers the media.
    m_listener.mediaTap = [this](DWORD userId, const char* data, UINT length, bool video) {
      if (video)
        m_decoder->OnVideo(userId, data, length);
      else
        m_decoder->OnAudio(userId, data, length);
    };
  }
  OnMessage(WM_IM_CHATPACKET, [](WPARAM wParam, LPARAM lParam) -> LRESULT {
    // The message names the room by number, not by pointer, so one still queued after the
    // connection has gone finds nothing and is dropped.
    ChatConnection* connection = ConnectionManager::Instance()->GetConnetion(static_cast<DWORD>(wParam));
    if (connection) connection->ProcessPacket(static_cast<int>(lParam));
    return 0;
  });
  // One message takes one line. The lock is released before Command runs, so a long command does
  // not hold up Enqueue, and a command may itself lead to Enqueue without locking the mutex twice.
  OnMessage(WM_ROOMCLIENT_COMMAND, [this](WPARAM, LPARAM) -> LRESULT {
    std::string line;
    {
      std::lock_guard<std::mutex> lock(m_inputLock);
      if (m_input.empty()) return 0;
      line = std::move(m_input.front());
      m_input.pop_front();
    }
    if (!Command(line) && onQuit) onQuit();
    return 0;
  });
}

// The line is stored before the message is posted, so the handler finds it. Call this after Start
// has made the window, since the posted message is what gets the line run.
void RoomClient::Enqueue(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(m_inputLock);
    m_input.push_back(line);
  }
  ::PostMessage(GetSafeHwnd(), WM_ROOMCLIENT_COMMAND, 0, 0);
}

// The listener stays registered while the connection is destroyed, so calls made during that are
// still printed. It must be taken out before the members go, because ConnectionManager was given
// its address.
RoomClient::~RoomClient() {
  if (m_connection) ConnectionManager::Instance()->DestroyConnection(m_options.room);
  ConnectionManager::Instance()->UnRegistListen(&m_listener);
  DestroyWindow();
}

// The window comes first because the connection needs its handle, and the listener is registered
// before Open so that the first calls are not lost. True does not mean that the room opened:
// Open's result is only printed, as the "open" answer.
bool RoomClient::Start() {
  if (!CreateEx(0, nullptr, "roomclient", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0)) return false;
  ConnectionManager::Instance()->RegistListen(&m_listener);
  m_connection = ConnectionManager::Instance()->CreateNewConnection(m_options.room, m_options.type);
  if (!m_connection) return false;
  m_connection->SetMainHwnd(GetSafeHwnd());
  Answer("open", OpenRoom());
  return true;
}

int RoomClient::OpenRoom() {
  const std::string nick = Gbk(m_options.nick);
  return m_connection->Open(1, m_options.port, m_options.host.c_str(), m_options.uin, m_options.digest.c_str(),
                            nick.c_str(), "", 0, 0, 0, 0, 0, 0, 0, 0);
}

void RoomClient::Answer(const std::string& command, int result) { m_err(command + " " + std::to_string(result)); }

// Splits at the first space: "chat hello there" gives the name "chat" and the rest "hello there".
// A line that begins with a space has an empty name and is ignored. Quit works without a
// connection; other commands are then dropped with no answer.
bool RoomClient::Command(const std::string& rawLine) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (name.empty()) return true;
  if (name == "quit") return false;
  if (!m_connection) return true;
  if (name == "chat") {
    const std::string text = Gbk(rest);
    // Nearly the same as `sendchattext 0 0 0 1 TEXT`, but further spaces before the text are kept
    // here, while `tail` skips them there.
    Answer(name, m_connection->SendChatText(0, 0, m_options.uin, 0, 1, text.c_str(), m_options.room));
  } else if (name == "close") {
    Answer(name, m_connection->Close());
  } else if (name == "reopen") {
    Answer(name, OpenRoom());
  } else if (!Request(name, rest)) {
    m_err("unknown command " + name);
  }
  return true;
}

// Missing words are not refused: they become 0 or an empty text, so `sendusegift 5 7` sends 0 as
// its third number. Command has already made sure that m_connection is set.
bool RoomClient::Request(const std::string& name, const std::string& rest) {
  std::istringstream in(rest);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  // Reads the leading digits only: "12x" is 12 and "abc" is 0. Where the result is cast to BYTE,
  // the low 8 bits remain, so 256 becomes 0.
  const auto num = [&words](size_t i) -> DWORD {
    return i < words.size() ? static_cast<DWORD>(std::strtoul(words[i].c_str(), nullptr, 10)) : 0;
  };
  const auto text = [&words](size_t i) { return i < words.size() ? Gbk(words[i]) : std::string(); };
  // The rest of the line from word i on, for texts that may hold spaces.
  const auto tail = [&rest](size_t i) {
    // Each turn skips spaces and then one word. For "0 0 7 1 hi all" and i = 4, `at` ends behind
    // the "1" and the result is "hi all". Only spaces separate words here, while `words` also
    // splits at tabs, so commands with a text need spaces.
    size_t at = 0;
    for (size_t k = 0; k < i && at != std::string::npos; ++k) {
      at = rest.find_first_not_of(' ', at);
      at = at == std::string::npos ? at : rest.find(' ', at);
    }
    if (at == std::string::npos) return std::string();
    at = rest.find_first_not_of(' ', at);
    return at == std::string::npos ? std::string() : Gbk(rest.substr(at));
  };
  ChatConnection& c = *m_connection;
  int result;
  if (name == "sendkickoutroom") {
    result = c.SendKickOutRoom(num(0), static_cast<BYTE>(num(1)));
  } else if (name == "requestroomvisitor") {
    result = c.RequestRoomVisitor(num(0));
  } else if (name == "sendforbidchat") {
    result = c.SendForbidChat(num(0));
  } else if (name == "sendmodifyinfo") {
    result = c.SendModifyInfo(text(0).c_str(), text(1).c_str(), text(2).c_str(), static_cast<BYTE>(num(3)),
                              static_cast<BYTE>(num(4)));
  } else if (name == "sendmodifypass") {
    result = c.SendModifyPass(text(0).c_str(), text(1).c_str());
  } else if (name == "sendroomopen") {
    result = c.SendRoomOpen();
  } else if (name == "sendroomclose") {
    result = c.SendRoomClose();
  } else if (name == "sendjoinconf") {
    result = c.SendJoinConf("", static_cast<BYTE>(num(0)));
  } else if (name == "sendexitconf") {
    result = c.SendExitConf();
  } else if (name == "sendkickoutconf") {
    result = c.SendKickOutConf(num(0));
  } else if (name == "sendconfdragin") {
    result = c.SendConfDragIn(num(0));
  } else if (name == "sendcancelcfwait") {
    result = c.SendCancelCfWait(num(0));
  } else if (name == "requestroomcfwaitlist") {
    result = c.RequestRoomCFwaitList(num(0));
  } else if (name == "sendchangeautomicstatus") {
    result = c.SendChangeAutoMicStatus(num(0) != 0);
  } else if (name == "sendadjustcfwait") {
    result = c.SendAdjustCfWait(num(0));
  } else if (name == "sendusegift") {
    result = c.SendUseGift(num(0), num(1), num(2));
  } else if (name == "sendchattext") {
    // sendchattext ECHO TYPE DSTUSER PUBLIC TEXT...
    result = c.SendChatText(static_cast<int>(num(0)), static_cast<BYTE>(num(1)), m_options.uin, num(2),
                            static_cast<BYTE>(num(3)), tail(4).c_str(), m_options.room);
  } else if (name == "sendchataudio") {
    // sendchataudio ECHO INDEX TEXT...: the text's bytes as one audio frame
    const std::string frame = tail(2);
    // `tail` has converted the text to GBK, so for characters outside ASCII these are not the
    // bytes typed. Use sendchataudiohex when exact bytes matter.
    result = c.SendChatAudio(static_cast<int>(num(0)), m_options.uin, frame.data(),
                             static_cast<unsigned>(frame.size()), num(1));
  } else if (name == "sendchataudiohex") {
    // sendchataudiohex ECHO INDEX HEX: one audio frame of any bytes, written
    // as pairs of hexadecimal digits
    std::string frame;
    const std::string hex = words.size() > 2 ? words[2] : std::string();
    // An odd count would leave half a byte at the end. A missing word passes as an empty frame.
    // The refusal returns true because the name is known; false would add an "unknown command"
    // line.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      m_err("sendchataudiohex wants pairs of hexadecimal digits");
      return true;
    }
    // "0aff" becomes two bytes, 10 and 255.
    for (size_t at = 0; at < hex.size(); at += 2)
      frame.push_back(static_cast<char>(std::strtoul(hex.substr(at, 2).c_str(), nullptr, 16)));
    result = c.SendChatAudio(static_cast<int>(num(0)), m_options.uin, frame.data(),
                             static_cast<unsigned>(frame.size()), num(1));
  } else if (name == "sendgloblemsg") {
    // sendgloblemsg NICK COLOUR ACTION BOLD ITALIC SIZE TEXT...
    result = c.SendGlobleMsg(0, m_options.uin, text(0).c_str(), m_options.room, num(1), static_cast<BYTE>(num(2)),
                             static_cast<BYTE>(num(3)), static_cast<BYTE>(num(4)), num(5), tail(6).c_str());
  } else {
    // Leaves before Answer, so an unknown name gets only Command's error line and no result.
    return false;
  }
  Answer(name, result);
  return true;
}

}  // namespace roomclient
