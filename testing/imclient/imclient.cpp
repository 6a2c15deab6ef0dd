// imclient: a headless IM client over the client core, for tests and for
// trying the protocol by hand. It signs in as the main window does (server
// probe, connect, log-in), prints every link callback as one line on standard
// output, and reads commands from standard input:
//
//   imclient --server HOST[:PORT] --uin UIN --password PASSWORD [--data DIR] [--status 0|2|3]
//
//   msg UIN TEXT   a text message (type 0) with the client's font
//   status N       change the own status
//   contacts       ask for the contact list again
//   info UIN       ask for a user's information
//   search UIN     search for a user by number
//   upload TYPE FILE HOST [ROOMID]
//                  upload a picture as the signed-in user; the result
//                  document is printed as one line, "uploadResult DOC"
//   quit           log out and end (also at the end of input)
//
// Exit codes: 0 after quit, 1 when the log-in is refused or the session is
// lost, 2 for bad arguments. The password is never printed.
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/core/ImageUpload.h"
#include "client/core/MD5.h"
#include "client/core/NuqLink.h"
#include "client/core/ServerProbe.h"
#include "platform/core/GbkText.h"
#include "platform/net/Net.h"
#include "platform/ui/Wnd.h"
#include "testing/imclient/PrintingLink.h"

namespace {

// The version text the client announces.
const char kVersionText[] = "1.00.001";
// The font of the messages it sends.
const char kFontFace[] = "宋体";
constexpr BYTE kFontSize = 12;
constexpr COLORREF kFontColor = 0x000000FF;
constexpr BYTE kFontStyle = MSG_FONT_BOLD;

struct Options {
  std::string host;
  WORD port = UDP_SERVER_PORT;
  DWORD uin = 0;
  std::string password;
  std::string dataDir;
  DWORD status = STATUS_ONLINE;
};

int Usage() {
  std::fprintf(stderr,
               "usage: imclient --server HOST[:PORT] --uin UIN --password PASSWORD [--data DIR] "
               "[--status 0|2|3]\n");
  return 2;
}

bool ReadNumber(const std::string& text, unsigned long high, unsigned long& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value > high) return false;
  out = value;
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  bool haveServer = false, haveUin = false, havePassword = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    unsigned long n = 0;
    if (option == "--server") {
      const size_t colon = value.rfind(':');
      o.host = value.substr(0, colon);
      if (colon != std::string::npos) {
        if (!ReadNumber(value.substr(colon + 1), 65535, n) || n == 0) return false;
        o.port = static_cast<WORD>(n);
      }
      haveServer = !o.host.empty();
    } else if (option == "--uin") {
      if (!ReadNumber(value, 0xFFFFFFFFul, n) || n == 0) return false;
      o.uin = static_cast<DWORD>(n);
      haveUin = true;
    } else if (option == "--password") {
      o.password = value;
      havePassword = true;
    } else if (option == "--data") {
      o.dataDir = value;
    } else if (option == "--status") {
      if (!ReadNumber(value, 3, n) || n == 1) return false;
      o.status = static_cast<DWORD>(n);
    } else {
      return false;
    }
  }
  return haveServer && haveUin && havePassword;
}

// mkdir -p.
bool MakeFolders(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) partial += path[i];
  }
  return true;
}

std::string ExecutableFolder() {
  char buffer[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(".");
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A host name or dotted address as dotted text; empty when it cannot be found.
std::string Resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::string();
  const in_addr a = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  freeaddrinfo(list);
  return plat::net::inet_ntoa(a);
}

// Where the callback lines go: the original standard output. The session's
// own diagnostic lines are sent to standard error instead, so a reader of the
// output sees callbacks only.
FILE* g_lines = stdout;

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), g_lines);
  std::fputc('\n', g_lines);
  std::fflush(g_lines);
}

// The main window's part: the packet notices, the session's timers and the
// commands typed in.
class ClientWindow : public CWnd {
 public:
  explicit ClientWindow(PrintingLink& link) : m_link(link) {
    OnMessage(WM_IM_PACKETQUEUED, &ClientWindow::OnPacketQueued);
    OnMessage(WM_IM_UPLOADRESULT, &ClientWindow::OnUploadResult);
  }

  // The document only lives during the call: printed at once, its line
  // breaks left out so it stays one line.
  LRESULT OnUploadResult(WPARAM, LPARAM lParam) {
    std::string doc = reinterpret_cast<const char*>(lParam);
    std::string line = "uploadResult ";
    for (char ch : doc)
      if (ch != '\r' && ch != '\n') line += ch;
    PrintLine(line);
    return 0;
  }

  LRESULT OnPacketQueued(WPARAM, LPARAM) {
    if (theLink) theLink->processNextPacket();
    return 0;
  }

  void OnTimer(UINT_PTR id) override {
    if (id == TIMER_RESEND)
      m_link.session->checkSendQueue();
    else if (id == TIMER_KEEPALIVE)
      m_link.session->sendKeepAlive();
  }

  void Command(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    unsigned long n = 0;
    UdpSession& session = *m_link.session;
    if (verb == "quit") {
      Quit(0);
    } else if (verb == "msg") {
      const size_t gap = rest.find(' ');
      std::string gbk;
      if (!ReadNumber(rest.substr(0, gap), 0xFFFFFFFFul, n) ||
          !plat::Utf8ToGbk(gap == std::string::npos ? std::string() : rest.substr(gap + 1), gbk)) {
        std::fprintf(stderr, "imclient: msg UIN TEXT\n");
        return;
      }
      NuqMsg msg;
      msg.type = MSG_TYPE_TEXT;
      msg.peer = static_cast<DWORD>(n);
      msg.text = gbk;
      msg.fontFace = kFontFace;
      msg.fontSize = kFontSize;
      msg.fontColor = kFontColor;
      msg.fontStyle = kFontStyle;
      m_link.sendMessage(&msg, {static_cast<DWORD>(n)});
    } else if (verb == "status" && ReadNumber(rest, 3, n)) {
      session.changeStatus(static_cast<DWORD>(n));
      m_link.ownUser.status = static_cast<DWORD>(n);
    } else if (verb == "contacts" && rest.empty()) {
      session.getContactList();
    } else if (verb == "info" && ReadNumber(rest, 0xFFFFFFFFul, n)) {
      session.getUserInfo(static_cast<DWORD>(n));
    } else if (verb == "search" && ReadNumber(rest, 0xFFFFFFFFul, n)) {
      session.searchUser(static_cast<DWORD>(n), "", "", 0);
    } else if (verb == "upload") {
      Upload(rest);
    } else if (!line.empty()) {
      std::fprintf(stderr, "imclient: unknown command: %s\n", line.c_str());
    }
  }

  // upload TYPE FILE HOST [ROOMID]
  void Upload(const std::string& rest) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < rest.size()) {
      const size_t end = rest.find(' ', pos);
      const std::string word = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      if (!word.empty()) words.push_back(word);
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    unsigned long type = 0, roomId = 0;
    if (words.size() < 3 || words.size() > 4 || !ReadNumber(words[0], 0x7FFFFFFFul, type) ||
        (words.size() == 4 && !ReadNumber(words[3], 0xFFFFFFFFul, roomId))) {
      std::fprintf(stderr, "imclient: upload TYPE FILE HOST [ROOMID]\n");
      return;
    }
    StartImageUpload(m_link.ownUser.uin, static_cast<DWORD>(roomId), static_cast<int>(type), words[2].c_str(),
                     words[1].c_str(), GetSafeHwnd(), m_link.loginReplyText.c_str());
  }

  void Quit(int code) {
    KillTimer(TIMER_RESEND);
    KillTimer(TIMER_KEEPALIVE);
    m_link.setOffline();  // the log-out, sent once
    QCoreApplication::exit(code);
  }

 private:
  PrintingLink& m_link;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  std::string dir = options.dataDir.empty() ? ExecutableFolder() : options.dataDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!MakeFolders(dir) || ::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "imclient: cannot use the folder %s\n", dir.c_str());
    return 1;
  }
  const std::string programDir = dir + "/";
  const std::string accountDir = programDir + std::to_string(options.uin) + "/";
  MakeFolders(accountDir.substr(0, accountDir.size() - 1));

  const int lines = ::dup(STDOUT_FILENO);
  if (lines >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
    if (FILE* f = ::fdopen(lines, "w")) g_lines = f;
  }

  QApplication app(argc, argv);
  NuqLink::SetWindowPoster(&::PostMessage);
  PrintingLink link(programDir, &PrintLine);
  ClientWindow window(link);
  if (!window.CreateEx(0, nullptr, "imclient", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0)) {
    std::fprintf(stderr, "imclient: cannot create its window\n");
    return 1;
  }
  link.mainWindow = window.GetSafeHwnd();

  // Log-on: a fresh account in the link, the key from the password digest.
  link.destroyUser();
  link.ownUser.uin = options.uin;
  {
    CMD5 md5(options.password.c_str());
    link.ownUser.passwordDigest = md5.GetMD5String() ? md5.GetMD5String() : "";
  }
  link.initUser(accountDir.c_str());
  window.SetTimer(TIMER_RESEND, RESEND_INTERVAL_MS);

  link.afterConnect = [&](bool up) {
    if (!up) {
      std::fprintf(stderr, "imclient: the session is lost\n");
      window.Quit(1);
      return;
    }
    link.session->login(link.ownUser.passwordDigest.c_str(), options.status, 0, 0, kVersionText, 0, "");
  };
  link.afterLoginReply = [&](const LoginReplyInfo& reply) {
    if (reply.result != 0) {
      link.ownUser.status = STATUS_OFFLINE;  // nothing to log out of
      QCoreApplication::exit(1);
      return;
    }
    link.loginReplyValue = reply.publicAddress;
    link.memberLevel = reply.memberLevel;
    link.loginReplyText = reply.sessionKey;
    link.ownUser.faceFlags = reply.faceValue;
    link.ownUser.status = options.status;
    window.SetTimer(TIMER_KEEPALIVE, KEEPALIVE_INTERVAL_MS);
    link.session->getContactList();
    link.session->getMyInfo();
  };
  link.afterContactList = [&](const std::vector<DWORD>& uins) {
    link.initUser(accountDir.c_str());
    for (DWORD uin : uins) {
      if (uin == 0 || link.findContact(uin, 0xFFFFFFFF)) continue;
      auto* contact = new NuqContact;
      contact->uin = uin;
      link.contacts.push_back(contact);
    }
  };

  // The server: the best of the detected-server list when there is one,
  // else the one given.
  SetProbePort(options.port);
  link.session->setServerPort(options.port);
  const DWORD best = DetectBestServer(programDir.c_str());
  std::string server;
  if (best == 0) {
    server = Resolve(options.host);
  } else if (best != 0xFFFFFFFF) {
    in_addr a{};
    a.s_addr = best;
    server = plat::net::inet_ntoa(a);
  }
  if (server.empty()) {
    std::fprintf(stderr, "imclient: cannot find the server %s\n", options.host.c_str());
    return 1;
  }

  // Standard input is read on a thread of its own; each line is handed to
  // the UI thread. The end of input counts as quit.
  std::thread reader([&app, &window] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      QMetaObject::invokeMethod(&app, [&window, line] { window.Command(line); }, Qt::QueuedConnection);
      if (line == "quit") return;
    }
    QMetaObject::invokeMethod(&app, [&window] { window.Command("quit"); }, Qt::QueuedConnection);
  });
  reader.detach();

  link.session->connect(server.c_str());
  if (!link.session->hasSocket()) {
    std::fprintf(stderr, "imclient: cannot open a socket\n");
    return 1;
  }
  const int code = app.exec();
  window.DestroyWindow();
  std::fflush(g_lines);
  // The reader may still wait on standard input: end without unwinding it.
  std::_Exit(code);
}
