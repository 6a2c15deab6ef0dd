/*
 * Drives a program's windows over a Unix stream socket with a line protocol, one command line out
 * and an answer back. Connect opens the socket, and Command then writes a line and reads until a
 * line of "ok" or "error" ends the answer; the other public calls build a command and pass through
 * it. Bytes received beyond a line wait in m_in between reads, so that buffer belongs to one
 * connection and is emptied with it. m_error holds the reason for the latest failure and isn't
 * cleared by a success, so read it only after a call has failed.
 */
#include "testing/windriver/WinDriverClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace windriver {

namespace {

using Clock = std::chrono::steady_clock;

// Never returns a negative number, because poll takes one as "wait for ever". Part milliseconds
// are cut off, so 0.6 ms left already counts as 0.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

WinDriverClient::~WinDriverClient() { Close(); }

// Can be called repeatedly, as m_fd is -1 whenever nothing is open. Dropping m_in keeps an unread
// answer of the old connection from being read as the first answer of the next one.
void WinDriverClient::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_in.clear();
}

// Retries until the socket accepts or the time is up. The time is checked after an attempt, so a
// timeout of 0 still tries once.
bool WinDriverClient::Connect(const std::string& socketPath, int timeoutMs) {
  Close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, since the copy below leaves out the
  // terminating zero and relies on the zeroed struct to supply it.
  if (socketPath.size() >= sizeof addr.sun_path) {
    m_error = "socket path too long";
    return false;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // Each attempt takes a new socket, as one whose connect failed can't be relied on for another
    // try.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      m_fd = fd;
      return true;
    }
    ::close(fd);
    if (MsLeft(deadline) == 0) break;
    // The program may not have come up yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_error = "no driver at " + socketPath;
  return false;
}

// Returns true only on an "ok" answer. Both value and lines may be null; value is written only on
// success, while lines is emptied at the start and may hold part of an answer after a failure.
bool WinDriverClient::Command(const std::string& line, std::string* value, std::vector<std::string>* lines,
                              int timeoutMs) {
  if (lines) lines->clear();
  if (m_fd < 0) {
    m_error = "not connected";
    return false;
  }
  const std::string out = line + "\n";
  size_t sent = 0;
  while (sent < out.size()) {
    // With MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE that would end the
    // process. send may take only part of the line, hence the loop.
    const ssize_t n = ::send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error = "connection lost";
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  // The time runs from the end of sending and covers the whole answer; lines that arrive don't
  // extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    size_t eol;
    // Uses up the complete lines already buffered before waiting for more; an incomplete last line
    // stays in m_in until its newline comes.
    while ((eol = m_in.find('\n')) != std::string::npos) {
      const std::string answer = m_in.substr(0, eol);
      m_in.erase(0, eol + 1);
      if (answer == "ok" || answer.compare(0, 3, "ok ") == 0) {
        // "ok 12 7" gives "12 7", while "ok" alone gives an empty string.
        if (value) *value = answer.size() > 3 ? Unescape(answer.substr(3)) : std::string();
        return true;
      }
      if (answer.compare(0, 6, "error ") == 0) {
        m_error = answer.substr(6) + " (" + line.substr(0, 80) + ")";
        return false;
      }
      if (lines) lines->push_back(answer);
    }
    pollfd p{m_fd, POLLIN, 0};
    const int left = MsLeft(deadline);
    if (left == 0 || ::poll(&p, 1, left) <= 0) {
      m_error = "no answer in time (" + line.substr(0, 80) + ")";
      Close();  // a late answer must not be taken for the next command's
      return false;
    }
    char chunk[65536];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      m_error = "connection lost";
      Close();
      return false;
    }
    m_in.append(chunk, static_cast<size_t>(n));
  }
}

// An empty result can mean either no windows or a failed command. Lines that don't parse are
// skipped.
std::vector<Window> WinDriverClient::List() {
  std::vector<Window> out;
  std::vector<std::string> lines;
  if (!Command("list", nullptr, &lines)) return out;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string word, size, visible, cls, title;
    Window w;
    if (!(in >> word >> w.handle >> w.parent >> w.id >> visible >> size >> cls) || word != "window") continue;
    in >> title;  // an empty title leaves nothing
    w.visible = visible == "1";
    // For "640x480" atoi stops at the x and gives 640, then reads 480 from the character after it.
    const size_t x = size.find('x');
    if (x != std::string::npos) {
      w.width = std::atoi(size.c_str());
      w.height = std::atoi(size.c_str() + x + 1);
    }
    w.className = Unescape(cls);
    w.title = Unescape(title);
    out.push_back(w);
  }
  return out;
}

// Takes the first exact title match in the driver's order. The result is empty when nothing
// matches or the listing failed.
std::string WinDriverClient::FindWindow(const std::string& title, bool topLevelOnly) {
  for (const Window& w : List()) {
    if (w.title == title && (!topLevelOnly || w.parent == "0")) return w.handle;
  }
  return std::string();
}

// Works on a single listing, so the tree can't change between levels. A direct child with the id
// wins over a deeper one, and top itself is never matched.
std::string WinDriverClient::FindControl(const std::string& top, int id) {
  const std::vector<Window> all = List();
  // Breadth first through the window's descendants.
  std::vector<std::string> level = {top};
  while (!level.empty()) {
    std::vector<std::string> next;
    for (const Window& w : all) {
      for (const std::string& parent : level) {
        if (w.parent != parent) continue;
        if (w.id == id) return w.handle;
        next.push_back(w.handle);
      }
    }
    level = next;
  }
  return std::string();
}

bool WinDriverClient::Post(const std::string& window, unsigned msg, long long wParam, long long lParam) {
  return Command("post " + window + " " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                 std::to_string(lParam));
}

// True means the driver answered "ok"; the message's own result goes to *result, which may be null
// and is untouched on failure.
bool WinDriverClient::Send(const std::string& window, unsigned msg, long long wParam, long long lParam,
                           long long* result) {
  std::string value;
  if (!Command("send " + window + " " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                   std::to_string(lParam),
               &value))
    return false;
  if (result) *result = std::atoll(value.c_str());
  return true;
}

// The text goes last on the line because Escape leaves its spaces as they are.
bool WinDriverClient::Type(const std::string& window, const std::string& text) {
  return Command("type " + window + " " + Escape(text));
}

bool WinDriverClient::Key(const std::string& window, const std::string& keys) {
  return Command("key " + window + " " + Escape(keys));
}

namespace {
std::string ClickWords(bool right, bool twice) { return std::string(right ? " right" : "") + (twice ? " double" : ""); }
}  // namespace

bool WinDriverClient::Click(const std::string& window, int x, int y, bool right, bool twice) {
  return Command("click " + window + " " + std::to_string(x) + " " + std::to_string(y) + ClickWords(right, twice));
}

bool WinDriverClient::ClickItem(const std::string& window, int id, bool right, bool twice) {
  return Command("clickitem " + window + " " + std::to_string(id) + ClickWords(right, twice));
}

bool WinDriverClient::Mouse(const std::string& window, const std::string& kind, int x, int y) {
  return Command("mouse " + window + " " + kind + " " + std::to_string(x) + " " + std::to_string(y));
}

bool WinDriverClient::ClickFrame(const std::string& window, int x, int y) {
  return Command("click " + window + " " + std::to_string(x) + " " + std::to_string(y) + " frame");
}

bool WinDriverClient::Drag(const std::string& window, int x1, int y1, int x2, int y2) {
  return Command("drag " + window + " " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
                 " " + std::to_string(y2));
}

bool WinDriverClient::Focus(const std::string& window, int id) {
  return Command("focus " + window + " " + std::to_string(id));
}

bool WinDriverClient::Text(const std::string& window, std::string* text) {
  return Command("text " + window, text);
}

bool WinDriverClient::Document(const std::string& window, std::string* html) {
  return Command("document " + window, html);
}

// The line "item a\sb \e c" becomes the row "a b", "", "c": cells are split at spaces first and
// unescaped afterwards, so spaces within a cell survive. On failure rows keeps its old contents.
bool WinDriverClient::Items(const std::string& window, std::vector<std::vector<std::string>>* rows) {
  std::vector<std::string> lines;
  if (!Command("items " + window, nullptr, &lines)) return false;
  rows->clear();
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word != "item") continue;
    std::vector<std::string> row;
    while (in >> word) row.push_back(Unescape(word));
    rows->push_back(row);
  }
  return true;
}

// Caption and text must each be a word, so an empty one has to arrive as "\e"; a line lacking
// either is skipped.
bool WinDriverClient::Boxes(std::vector<std::pair<std::string, std::string>>* boxes) {
  std::vector<std::string> lines;
  if (!Command("boxes", nullptr, &lines)) return false;
  boxes->clear();
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string word, caption, text;
    if (!(in >> word) || word != "box" || !(in >> caption >> text)) continue;
    boxes->emplace_back(Unescape(caption), Unescape(text));
  }
  return true;
}

bool WinDriverClient::Render(const std::string& window, const std::string& pngPath) {
  return Command("render " + window + " " + Escape(pngPath));
}

std::string WinDriverClient::Active() {
  std::string value;
  return Command("active", &value) ? value : std::string();
}

// The outputs are written only once all four numbers have been read, so a short answer such as "10
// 20 110" leaves them unchanged.
bool WinDriverClient::Rect(const std::string& window, int* left, int* top, int* right, int* bottom) {
  std::string value;
  if (!Command("rect " + window, &value)) return false;
  int l = 0, t = 0, r = 0, b = 0;
  if (std::sscanf(value.c_str(), "%d %d %d %d", &l, &t, &r, &b) != 4) {
    m_error = "bad answer " + value;
    return false;
  }
  *left = l;
  *top = t;
  *right = r;
  *bottom = b;
  return true;
}

bool WinDriverClient::Screen(int width, int height) {
  return Command("screen " + std::to_string(width) + "x" + std::to_string(height));
}

// Keeps a text on one line, since a raw newline would end the command early. The backslash is
// doubled so that a typed "\n" stays two characters.
std::string WinDriverClient::Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Reads pairs from left to right in one pass, so "\\n" yields a backslash and an n, not a line
// break. It also knows "\s" for a space and "\e" for nothing, which Escape never writes. A lone
// backslash at the end is kept.
std::string WinDriverClient::Unescape(const std::string& text) {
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

}  // namespace windriver
