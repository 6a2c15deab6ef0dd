#include "platform/ui/WindowDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"

namespace plat::ui {

namespace {

constexpr size_t kMaxLine = 1 << 20;
constexpr int kWriteTimeoutMs = 5000;

DriverDocumentReader& DocumentReader() {
  static DriverDocumentReader* reader = new DriverDocumentReader;  // process lifetime
  return *reader;
}

// Prompts go to the driver's queues; what nobody queued gets the harmless
// default, so a headless program never waits on a box nobody sees.
RecordingAnswerer* g_answerer = nullptr;

// An empty text is "\e", so that every field of a line is a word.
std::string Escape(const std::string& utf8) {
  if (utf8.empty()) return "\\e";
  std::string out;
  for (char c : utf8) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == ' ') out += "\\s";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') out += '\n';
    else if (next == 'r') out += '\r';
    else if (next == 's') out += ' ';
    else if (next != 'e') out += next;
  }
  return out;
}

std::string GbkToUtf8Text(const std::string& gbk) {
  std::string out;
  return plat::GbkToUtf8(gbk, out) ? out : gbk;
}

bool ReadNumber(const std::string& word, long long* value) {
  if (word.empty()) return false;
  const char* text = word.c_str();
  const bool negative = *text == '-';
  if (negative) ++text;
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == 0) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, base);
  if (errno != 0 || *end != 0) return false;
  *value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
  return true;
}

std::string HandleText(HWND h) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(detail::HandleNumber(h)));
  return text;
}

// "HANDLE" or "HANDLE/ID".
CWnd* ResolveWindow(const std::string& word) {
  const size_t slash = word.find('/');
  const std::string handle = word.substr(0, slash);
  char* end = nullptr;
  const unsigned long long number = std::strtoull(handle.c_str(), &end, 16);
  if (handle.empty() || *end != 0) return nullptr;
  CWnd* wnd = detail::LookupLocal(reinterpret_cast<HWND>(static_cast<uintptr_t>(number)));
  if (!wnd || slash == std::string::npos) return wnd;
  long long id = 0;
  if (!ReadNumber(word.substr(slash + 1), &id)) return nullptr;
  return wnd->GetDlgItem(static_cast<int>(id));
}

bool IsTopLevel(CWnd* w) { return w->GetWidget() && w->GetWidget()->isWindow(); }

// Splits off `count` words; the rest of the line, if asked for, is the last.
std::vector<std::string> Words(const std::string& line, size_t count, bool rest) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() < count && at <= line.size()) {
    const size_t space = line.find(' ', at);
    if (space == std::string::npos) {
      out.push_back(line.substr(at));
      at = line.size() + 1;
      break;
    }
    out.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  if (rest && at <= line.size()) out.push_back(line.substr(at));
  return out;
}

// One command, its answer lines appended to `out`.
void Run(const std::string& line, std::string& out) {
  auto fail = [&out](const char* why) { out += std::string("error ") + why + "\n"; };
  const std::string verb = line.substr(0, line.find(' '));
  // What was posted before a command that acts at once or reads is
  // delivered first, as a user's queued clicks come before the next key.
  if (verb != "post" && verb != "answer" && verb != "grab" && verb != "screen") QCoreApplication::sendPostedEvents();
  if (verb == "list") {
    for (auto& [h, w] : detail::LocalWindows()) {
      if (!w || !w->GetWidget()) continue;
      CWnd* parent = IsTopLevel(w) ? nullptr : w->GetParent();
      CString title;
      w->GetWindowText(title);
      const QSize size = w->GetWidget()->size();
      out += "window " + HandleText(h) + " " + (parent ? HandleText(parent->m_hWnd) : std::string("0")) + " " +
             std::to_string(w->GetDlgCtrlID()) + " " + (w->IsWindowVisible() ? "1" : "0") + " " +
             std::to_string(size.width()) + "x" + std::to_string(size.height()) + " " +
             Escape(GbkToUtf8Text(w->GetClassName().str())) + " " + Escape(GbkToUtf8Text(title.str())) + "\n";
    }
    out += "ok\n";
    return;
  }
  if (verb == "post" || verb == "send" || verb == "sendtext") {
    const bool text = verb == "sendtext";
    const std::vector<std::string> w = Words(line, text ? 4 : 5, text);
    long long msg = 0, wParam = 0, lParam = 0;
    if (w.size() != 5 || !ReadNumber(w[2], &msg) || !ReadNumber(w[3], &wParam) ||
        (!text && !ReadNumber(w[4], &lParam)))
      return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const HWND h = wnd->m_hWnd;
    if (verb == "post") {
      out += ::PostMessage(h, static_cast<UINT>(msg), static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))
                 ? "ok\n"
                 : "error not posted\n";
      return;
    }
    CString argument;
    if (text) {
      std::string gbk;
      if (!plat::Utf8ToGbk(Unescape(w[4]), gbk)) return fail("text is not UTF-8");
      argument = CString(gbk);
      lParam = reinterpret_cast<LPARAM>(argument.GetString());
    }
    const LRESULT result = ::SendMessage(h, static_cast<UINT>(msg), static_cast<WPARAM>(wParam),
                                         static_cast<LPARAM>(lParam));
    out += "ok " + std::to_string(static_cast<long long>(result)) + "\n";
    return;
  }
  if (verb == "type") {
    const std::vector<std::string> w = Words(line, 2, true);
    std::string gbk;
    if (w.size() != 3 || !plat::Utf8ToGbk(Unescape(w[2]), gbk)) return fail("usage");
    CWnd* wnd = ResolveWindow(w[1]);
    if (!wnd) return fail("no such window");
    const HWND h = wnd->m_hWnd;
    for (size_t i = 0; i < gbk.size() && detail::IsLive(h); ++i) {
      const auto c = static_cast<unsigned char>(gbk[i]);
      if (c < 0x80) {
        ::SendMessage(h, WM_CHAR, c == '\n' ? VK_RETURN : c, 1);
      } else if (i + 1 < gbk.size()) {
        const char pair[3] = {gbk[i], gbk[i + 1], 0};
        ::SendMessage(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pair));
        ++i;
      }
    }
    out += "ok\n";
    return;
  }
  if (verb == "answer") {
    const std::vector<std::string> w = Words(line, 2, true);
    if (w.size() != 3) return fail("usage");
    long long id = 0;
    if (w[1] == "box" && ReadNumber(w[2], &id)) {
      g_answerer->QueueAnswer(static_cast<int>(id));
    } else if (w[1] == "menu" && ReadNumber(w[2], &id)) {
      g_answerer->QueueMenuCommand(static_cast<UINT>(id));
    } else if (w[1] == "file") {
      std::string gbk;
      if (!plat::Utf8ToGbk(Unescape(w[2]), gbk)) return fail("usage");
      g_answerer->QueueFile(CString(gbk));
    } else if (w[1] == "font") {
      const std::vector<std::string> f = Words(w[2], 3, false);
      long long points = 0, bold = 0;
      std::string face;
      if (f.size() != 3 || !ReadNumber(f[1], &points) || !ReadNumber(f[2], &bold) || points <= 0 ||
          !plat::Utf8ToGbk(Unescape(f[0]), face) || face.size() >= sizeof(LOGFONT::lfFaceName))
        return fail("usage");
      LOGFONT font;
      font.lfHeight = -static_cast<LONG>((points * 96 + 36) / 72);
      font.lfWeight = bold ? 700 : 400;
      std::memcpy(font.lfFaceName, face.data(), face.size());
      g_answerer->QueueFont(font);
    } else {
      return fail("usage");
    }
    out += "ok\n";
    return;
  }
  if (verb == "text" || verb == "document") {
    const std::vector<std::string> w = Words(line, 2, false);
    CWnd* wnd = w.size() == 2 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    std::string gbk;
    if (verb == "text") {
      CString text;
      wnd->GetWindowText(text);
      gbk = text.str();
    } else if (!DocumentReader() || !DocumentReader()(wnd, &gbk)) {
      return fail("not an HTML view");
    }
    out += "ok " + Escape(GbkToUtf8Text(gbk)) + "\n";
    return;
  }
  if (verb == "items") {
    const std::vector<std::string> w = Words(line, 2, false);
    CWnd* wnd = w.size() == 2 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    auto* list = dynamic_cast<CListCtrl*>(wnd);
    if (!list) return fail("not a list view");
    const int columns = std::max(1, list->GetColumnCount());
    for (int i = 0; i < list->GetItemCount(); ++i) {
      std::string row = "item";
      for (int c = 0; c < columns; ++c) row += " " + Escape(GbkToUtf8Text(list->GetItemText(i, c).str()));
      out += row + "\n";
    }
    out += "ok\n";
    return;
  }
  if (verb == "grab") {
    const std::vector<std::string> w = Words(line, 1, true);
    const QImage picture(QString::fromStdString(w.size() == 2 ? Unescape(w[1]) : std::string()));
    if (picture.isNull()) return fail("no picture");
    SetDesktopSource([picture] { return picture; });
    out += "ok\n";
    return;
  }
  if (verb == "render") {
    const std::vector<std::string> w = Words(line, 2, true);
    std::string gbk;
    CWnd* wnd = w.size() == 3 ? ResolveWindow(w[1]) : nullptr;
    if (!wnd) return fail("no such window");
    if (!plat::Utf8ToGbk(Unescape(w[2]), gbk) || !RenderToPng(wnd, gbk.c_str())) return fail("not written");
    out += "ok\n";
    return;
  }
  if (verb == "screen") {
    const std::vector<std::string> w = Words(line, 2, false);
    long long width = 0, height = 0;
    const size_t x = w.size() == 2 ? w[1].find('x') : std::string::npos;
    auto decimal = [](const std::string& digits, long long* value) {
      return !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos &&
             ReadNumber(digits, value);
    };
    if (x == std::string::npos || !decimal(w[1].substr(0, x), &width) || !decimal(w[1].substr(x + 1), &height) ||
        width <= 0 || height <= 0 || width > 32767 || height > 32767)
      return fail("usage");
    const RECT screen = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    SetScreenForTests(&screen, &screen);
    out += "ok\n";
    return;
  }
  fail("unknown command");
}

struct Connection {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::string in;
  bool busy = false;
  bool closed = false;
};

std::map<int, std::shared_ptr<Connection>>& Connections() {
  static auto* connections = new std::map<int, std::shared_ptr<Connection>>;  // process lifetime
  return *connections;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kWriteTimeoutMs) <= 0) return false;
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Close(const std::shared_ptr<Connection>& c) {
  if (c->closed) return;
  c->closed = true;
  c->notifier->setEnabled(false);
  ::close(c->fd);
  // The notifier may be the sender of the running slot: dropped later.
  QSocketNotifier* notifier = c->notifier.release();
  notifier->deleteLater();
  Connections().erase(c->fd);
}

void OnReadable(const std::shared_ptr<Connection>& c) {
  char chunk[65536];
  while (!c->closed) {
    const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      c->in.append(chunk, static_cast<size_t>(n));
      if (c->in.size() > kMaxLine && c->in.find('\n') == std::string::npos) return Close(c);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // The peer left; what it sent before still runs.
    c->notifier->setEnabled(false);
    break;
  }
  // A command may run a nested loop; the commands after it wait their turn.
  if (c->busy) return;
  c->busy = true;
  size_t eol;
  while (!c->closed && (eol = c->in.find('\n')) != std::string::npos) {
    std::string line = c->in.substr(0, eol);
    c->in.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string out;
    Run(line, out);
    if (!WriteAll(c->fd, out)) return Close(c);
  }
  c->busy = false;
  if (!c->closed && !c->notifier->isEnabled()) Close(c);
}

void OnAccept(int listenFd) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(fd);
    return;
  }
  auto c = std::make_shared<Connection>();
  c->fd = fd;
  c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  std::weak_ptr<Connection> weak = c;
  QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(), [weak] {
    if (auto live = weak.lock()) OnReadable(live);
  });
  Connections()[fd] = c;
}

}  // namespace

void SetDriverDocumentReader(DriverDocumentReader reader) { DocumentReader() = std::move(reader); }

bool StartWindowDriver(const std::string& socketPath) {
  static bool started = false;
  if (started) return true;
  const size_t slash = socketPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : socketPath.substr(0, slash);
  struct stat st{};
  // Whoever can reach the socket can drive the program: the folder must be
  // the user's alone, and no link standing in for it.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
    std::fprintf(stderr, "window driver: %s is not a folder of this user alone; not started\n", folder.c_str());
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "window driver: socket path too long\n");
    return false;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(socketPath.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    std::fprintf(stderr, "window driver: cannot listen on %s\n", socketPath.c_str());
    ::close(fd);
    return false;
  }
  ::chmod(socketPath.c_str(), 0600);
  g_answerer = new RecordingAnswerer;  // installs itself for the process's life
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);  // process lifetime
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] { OnAccept(fd); });
  started = true;
  return true;
}

bool StartWindowDriverFromEnvironment() {
  const char* path = std::getenv("TALVO_WINDRIVER");
  if (!path || !*path) return true;
  return StartWindowDriver(path);
}

}  // namespace plat::ui
