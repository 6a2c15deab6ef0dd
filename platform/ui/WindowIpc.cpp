/*
 * Lets programs of the same user find and message each other's windows through Unix sockets in a
 * private folder. Registering a window class binds one socket, named after the class's hash and
 * the process id, and a notifier serves it from the event loop. A serving program takes one framed
 * request per connection, answers it from its live windows and closes. The asking side scans the
 * folder by name, sends its request and blocks for the reply until a deadline. Both sides must
 * agree on the field order, since the frames carry no field names.
 */
#include "platform/ui/WindowIpc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ui/KitInternal.h"

namespace plat::ui {

namespace {

// Goes out low byte first, so the bytes on the wire read T, W, M, 1. A request that starts
// otherwise is dropped without a reply.
constexpr uint32_t kMagic = 0x314D5754;  // "TWM1"
constexpr uint32_t kOpList = 1;
constexpr uint32_t kOpPost = 2;
constexpr uint32_t kOpSend = 3;
constexpr uint32_t kOpIsWindow = 4;
constexpr uint32_t kOpInfo = 5;
constexpr uint32_t kOpListAll = 6;
constexpr uint32_t kMaxText = 64 * 1024;
// SendRemote refuses larger copied data before connecting, and Handle applies the same limit when
// it reads.
constexpr uint32_t kMaxData = 16 * 1024 * 1024;
// A peer that connected must deliver its request within this time.
constexpr int kRequestTimeoutMs = 2000;

// Changes ASCII letters only. The second byte of a GBK character may fall in the range of A to Z,
// so it is skipped: in the bytes C4 41 the 41 stays as it is, while a lone 41 becomes 61. A lead
// byte that ends the string is left alone too.
std::string LowerAscii(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsGbkLeadByte(c) && i + 1 < s.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

// The class part of a socket name: FNV-1a of the lower-case class name.
std::string ClassKey(const std::string& cls) {
  // Every program has to compute the same key for a class, or it will look for socket names that
  // nobody bound. The start value and the multiplier are therefore part of the protocol.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : LowerAscii(cls)) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen hex digits and the closing NUL. The fixed width keeps dots out of the key, so the
  // first dot in a socket name ends the class part.
  char buf[17];
  std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// ---- byte buffers

struct Writer {
  std::string out;
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  // Low byte first whatever the machine's own order: 0x0102 is written as 02 01 00 00.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out += s;
  }
};

// Failure sticks: after one short read every later read gives zero or an empty string. Callers can
// thus read a whole request and check ok once at the end. The reader only refers to the string,
// which must outlive it.
struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  explicit Reader(const std::string& s) : in(s) {}
  bool Need(size_t n) {
    // The position never passes the end, so the subtraction cannot wrap. Comparing at + n with the
    // size instead could overflow for a huge n.
    if (!ok || in.size() - at < n) ok = false;
    return ok;
  }
  uint8_t U8() { return Need(1) ? static_cast<uint8_t>(in[at++]) : 0; }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    // The inner cast to uint8_t stops a byte such as 0xFF from being sign-extended and setting the
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at++])) << (8 * i);
    return v;
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at++])) << (8 * i);
    return v;
  }
  std::string Str(uint32_t max) {
    const uint32_t n = U32();
    // The length is checked against the limit and the bytes really present before anything is
    // copied.
    if (!ok || n > max || !Need(n)) {
      ok = false;
      return std::string();
    }
    std::string s = in.substr(at, n);
    at += n;
    return s;
  }
};

// ---- framed I/O on a blocking socket with a deadline (-1: none)

using Clock = std::chrono::steady_clock;

// Time left is worked out anew on each round, so interrupting signals do not extend the wait. It
// is rounded down to whole milliseconds, so under one millisecond counts as run out.
bool WaitFd(int fd, short events, Clock::time_point deadline, bool noLimit) {
  while (true) {
    int ms = -1;
    if (!noLimit) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      ms = static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    // An error or hang-up on the socket also ends the wait with true; the send or recv that
    // follows then reports it.
    if (r > 0) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

bool WriteAll(int fd, const std::string& data, Clock::time_point deadline, bool noLimit) {
  size_t done = 0;
  while (done < data.size()) {
    if (!WaitFd(fd, POLLOUT, deadline, noLimit)) return false;
    // Without MSG_NOSIGNAL, writing to a peer that has already closed would raise SIGPIPE, which
    // ends the process by default.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, size_t size, std::string& out, Clock::time_point deadline, bool noLimit) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    if (!WaitFd(fd, POLLIN, deadline, noLimit)) return false;
    const ssize_t n = ::recv(fd, out.data() + done, size - done, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the peer closed before sending everything, so a cut-off frame is a failure and
    // not a short result.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A frame is a u32 length followed by that many bytes.
bool SendFrame(int fd, const std::string& body, Clock::time_point deadline, bool noLimit) {
  Writer w;
  w.U32(static_cast<uint32_t>(body.size()));
  return WriteAll(fd, w.out + body, deadline, noLimit);
}

bool RecvFrame(int fd, std::string& body, Clock::time_point deadline, bool noLimit) {
  std::string len;
  if (!ReadAll(fd, 4, len, deadline, noLimit)) return false;
  Reader r(len);
  const uint32_t n = r.U32();
  // Room for the largest copied data plus 256 KiB for texts and fixed fields, 17039360 bytes in
  // all. It is tested before ReadAll allocates the body.
  if (n > kMaxData + kMaxText * 4) return false;
  return ReadAll(fd, n, body, deadline, noLimit);
}

bool Address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  // The path needs a NUL after it, which the memset supplies. With the 108 bytes Linux gives
  // sun_path, 107 characters fit.
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// One request, one reply; false on any failure or when the time runs out.
bool Exchange(const std::string& path, const std::string& request, std::string& reply, UINT timeoutMs) {
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool noLimit = timeoutMs == INFINITE;
  // One deadline covers both sending and receiving, so a slow send leaves less time for the reply.
  // With INFINITE the value is never looked at.
  const auto deadline = Clock::now() + std::chrono::milliseconds(noLimit ? 0 : timeoutMs);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            SendFrame(fd, request, deadline, noLimit) && RecvFrame(fd, reply, deadline, noLimit);
  ::close(fd);
  return ok;
}

// ---- the listening side

struct ClassServer {
  // Plain copies share the same descriptor and notifier, so just one holder may release them;
  // UnregisterClass does so after taking the entry out of the registry.
  std::string className;
  std::string path;
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  ATOM atom = 0;
};

struct Registry {
  // Guards both the map and the next atom.
  std::mutex mu;
  std::map<std::string, ClassServer> byKey;  // lower-case class name
  ATOM nextAtom = 0xC000;
};

Registry& Reg() {
  static Registry* r = new Registry;  // process lifetime
  return *r;
}

// Empty when the class is not registered here, which SendRemote takes to mean that the sender
// cannot be reached back.
std::string ServerPathFor(const std::string& cls) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.byKey.find(LowerAscii(cls));
  return it == r.byKey.end() ? std::string() : it->second.path;
}

bool IsTopLevel(CWnd* w) { return w->GetWidget() && w->GetWidget()->isWindow(); }

std::string Title(CWnd* w) {
  CString t;
  w->GetWindowText(t);
  return t.str();
}

// Runs inside the notifier's callback, so the event loop waits while a request is read and served.
// A malformed or late request gets no reply: the connection just closes and the peer's Exchange
// returns false.
void Handle(int fd) {
  std::string request;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  if (!RecvFrame(fd, request, deadline, false)) return;
  Reader r(request);
  if (r.U32() != kMagic) return;
  const uint32_t op = r.U32();
  Writer reply;
  switch (op) {
    case kOpList:
    case kOpListAll: {
      const std::string cls = op == kOpList ? r.Str(kMaxText) : std::string();
      if (!r.ok) return;
      // Collected first because the count has to precede the entries in the reply.
      std::vector<CWnd*> found;
      for (auto& [h, w] : detail::LocalWindows()) {
        if (IsTopLevel(w) && (op == kOpListAll || SameName(w->GetClassName().str(), cls))) found.push_back(w);
      }
      reply.U32(static_cast<uint32_t>(found.size()));
      for (CWnd* w : found) {
        reply.U64(detail::HandleNumber(w->m_hWnd));
        reply.U32(static_cast<uint32_t>(::getpid()));
        reply.U8(w->IsWindowVisible() ? 1 : 0);
        reply.Str(w->GetClassName().str());
        reply.Str(Title(w));
      }
      break;
    }
    case kOpPost:
    case kOpSend: {
      // The fields are read in the order SendRemote writes them: window, message, wParam, lParam,
      // data flag, then dwData and bytes if flagged, then the sender's path and number.
      const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U64()));
      const UINT msg = r.U32();
      const WPARAM wParam = static_cast<WPARAM>(r.U64());
      const LPARAM lParam = static_cast<LPARAM>(r.U64());
      const bool hasData = r.U8() != 0;
      COPYDATASTRUCT cds;
      // Holds the bytes cds.lpData will point to, so it has to live until SendMessage returns.
      std::string data;
      if (hasData) {
        cds.dwData = static_cast<ULONG_PTR>(r.U64());
        data = r.Str(kMaxData);
      }
      const std::string senderPath = r.Str(kMaxText);
      const uint64_t senderId = r.U64();
      if (!r.ok) return;
      // Any live window of this program can be reached by its number, as a
      // number handed to another program promises; finding windows by
      // class shows the top-level ones alone.
      CWnd* target = detail::LookupLocal(h);
      if (!target) {
        reply.U8(0);
        reply.U64(0);
        break;
      }
      if (op == kOpPost) {
        reply.U8(::PostMessage(h, msg, wParam, lParam) ? 1 : 0);
        reply.U64(0);
        break;
      }
      // For copied data the sender's parameters arrive as zero and are rebuilt here: lParam
      // becomes the address of a local COPYDATASTRUCT, and wParam a handle for the sending window,
      // or 0 if it gave none.
      WPARAM w = wParam;
      LPARAM l = lParam;
      if (hasData) {
        cds.cbData = static_cast<DWORD>(data.size());
        cds.lpData = data.empty() ? nullptr : data.data();
        l = reinterpret_cast<LPARAM>(&cds);
        w = 0;
        if (!senderPath.empty()) {
          detail::RemoteWindow from;
          from.socketPath = senderPath;
          from.id = senderId;
          w = reinterpret_cast<WPARAM>(detail::HandleForRemote(from));
        }
      }
      // The window's handler runs to its end before the reply goes out, so the sending program
      // waits for it.
      const LRESULT result = ::SendMessage(h, msg, w, l);
      reply.U8(1);
      reply.U64(static_cast<uint64_t>(result));
      break;
    }
    case kOpIsWindow: {
      const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U64()));
      CWnd* w = detail::LookupLocal(h);
      reply.U8(w ? 1 : 0);
      break;
    }
    case kOpInfo: {
      const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(r.U64()));
      CWnd* w = detail::LookupLocal(h);
      // Narrower than kOpIsWindow, which says yes to child windows as well.
      const bool live = w && IsTopLevel(w);
      reply.U8(live ? 1 : 0);
      reply.U8(live && w->IsWindowVisible() ? 1 : 0);
      reply.Str(live ? Title(w) : std::string());
      break;
    }
    default:
      return;
  }
  // A fresh deadline, because the message handler may have used up far more than the time allowed
  // for the request.
  SendFrame(fd, reply.out, Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs), false);
}

void OnAccept(int listenFd) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  // The listening socket does not block, so a peer that gave up before this call leads here
  // instead of hanging the event loop.
  if (fd < 0) return;
  // Only the same user may talk to our windows.
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid()) Handle(fd);
  ::close(fd);
}

// Signal 0 only tests whether the process exists, and EPERM means that it does. Zero is excluded
// because kill would take it as the caller's own process group.
bool PidAlive(uint32_t pid) { return pid != 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

struct Listed {
  detail::RemoteWindow where;
  bool visible = false;
  std::string cls;
  std::string title;
};

// Every remote window of the class (any class when empty); with a process
// id, every window of that process whatever its class.
std::vector<Listed> ListRemote(const std::string& cls, bool anyClass, uint32_t processId = 0) {
  std::vector<Listed> out;
  const std::string folder = WindowSocketFolder();
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return out;
  // A socket name has the form KEY.PID, so a class is matched by its start and a process by its
  // end.
  const std::string prefix = anyClass || processId ? std::string() : ClassKey(cls) + ".";
  const std::string own = "." + std::to_string(::getpid());
  const std::string wanted = processId ? "." + std::to_string(processId) : std::string();
  // The tail includes the dot, so ".321" does not match a name ending in ".4321".
  auto endsWith = [](const std::string& name, const std::string& tail) {
    return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0) continue;
    // Asking our own socket from the UI thread would wait for an answer that only this thread can
    // give. Callers take their own windows from LocalWindows instead.
    if (endsWith(name, own)) continue;
    if (!wanted.empty() && !endsWith(name, wanted)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const size_t dot = name.rfind('.');
    // The digits after the last dot, so a name ending in ".4321" gives 4321. A name without a dot
    // gives 0, which PidAlive reports as not running.
    const uint32_t pid = dot == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(name.c_str() + dot + 1, nullptr, 10));
    Writer req;
    req.U32(kMagic);
    if (processId) {
      req.U32(kOpListAll);
    } else {
      req.U32(kOpList);
      req.Str(cls);
    }
    std::string reply;
    // A program that is running but too busy to answer in two seconds is left out of this result
    // and keeps its socket file.
    if (!Exchange(path, req.out, reply, 2000)) {
      if (!PidAlive(pid)) ::unlink(path.c_str());  // left behind by a program that ended
      continue;
    }
    Reader r(reply);
    const uint32_t n = r.U32();
    // The count comes from the peer. Testing ok ends the loop at the first missing field, however
    // large the count, and the half-read entry is not added.
    for (uint32_t i = 0; i < n && r.ok; ++i) {
      Listed l;
      l.where.socketPath = path;
      l.where.id = r.U64();
      l.where.pid = r.U32();
      l.visible = r.U8() != 0;
      l.cls = r.Str(kMaxText);
      l.title = r.Str(kMaxText);
      if (r.ok) out.push_back(l);
    }
  }
  return out;
}

// True only when the reply is complete and the receiver found the window and, for a post, queued
// the message. If the exchange fails, *result is left untouched.
bool SendRemote(const detail::RemoteWindow& w, uint32_t op, HWND from, UINT msg, WPARAM wParam, LPARAM lParam,
                UINT timeoutMs, LRESULT* result) {
  Writer req;
  req.U32(kMagic);
  req.U32(op);
  req.U64(w.id);
  req.U32(msg);
  const bool copy = msg == WM_COPYDATA;
  auto* cds = copy ? reinterpret_cast<const COPYDATASTRUCT*>(lParam) : nullptr;
  if (copy && (!cds || cds->cbData > kMaxData || (cds->cbData && !cds->lpData))) return false;
  // Pointers mean nothing in another process, so WM_COPYDATA sends zeros here and the contents
  // themselves below.
  req.U64(copy ? 0 : static_cast<uint64_t>(wParam));
  req.U64(copy ? 0 : static_cast<uint64_t>(lParam));
  req.U8(copy ? 1 : 0);
  if (copy) {
    req.U64(cds->dwData);
    req.Str(std::string(static_cast<const char*>(cds->lpData), cds->cbData));
  }
  // The receiver of WM_COPYDATA learns the sender's window when that window
  // can be reached back.
  std::string senderPath;
  uint64_t senderId = 0;
  if (copy) {
    // In WM_COPYDATA the wParam is by convention the sender's window, so it serves when no sender
    // was passed.
    const HWND sender = from ? from : reinterpret_cast<HWND>(wParam);
    // Off the UI thread the sender is not looked up, and the receiver then sees 0 as the sending
    // window.
    if (CWnd* s = detail::IsLive(sender) && IsUiThread() ? detail::LookupLocal(sender) : nullptr) {
      senderPath = ServerPathFor(s->GetClassName().str());
      if (!senderPath.empty()) senderId = detail::HandleNumber(sender);
    }
  }
  req.Str(senderPath);
  req.U64(senderId);
  std::string reply;
  if (!Exchange(w.socketPath, req.out, reply, timeoutMs)) return false;
  Reader r(reply);
  const bool ok = r.U8() != 0;
  const LRESULT value = static_cast<LRESULT>(r.U64());
  if (result) *result = value;
  // ok is tested after both reads, so a truncated reply counts as failure.
  return r.ok && ok;
}

}  // namespace

std::string WindowSocketFolder() {
  std::string base;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    base = std::string(run) + "/talvo-wnd";
  } else {
    // The user id in the name keeps the folders of different users apart in the shared /tmp.
    base = "/tmp/talvo-wnd-" + std::to_string(::getuid());
  }
  ::mkdir(base.c_str(), 0700);
  // The result of mkdir is not needed, since the folder often exists already; the checks decide.
  // lstat does not follow a link, and the mask refuses any right for group or others: 0755 & 077
  // leaves 055, while 0700 leaves 0.
  struct stat st{};
  // A folder someone else made (or a link planted in its place) is not used.
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
    // Callers take the empty name as no folder: registration returns 0 and searches find nothing.
    return std::string();
  }
  return base;
}

namespace detail {

bool RemotePost(const RemoteWindow& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Copied data has to be sent: the bytes must live until the receiver is done.
  if (msg == WM_COPYDATA) return false;
  LRESULT unused = 0;
  // Waits up to two seconds for word that the message was queued, not for its handling.
  return SendRemote(w, kOpPost, nullptr, msg, wParam, lParam, 2000, &unused);
}

bool RemoteSend(const RemoteWindow& w, HWND from, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                LRESULT* result) {
  *result = 0;
  // False after a timeout does not prove that the message went unhandled: the receiver may already
  // have read it and still be working.
  return SendRemote(w, kOpSend, from, msg, wParam, lParam, timeoutMs, result);
}

bool FindRemoteByNumber(uint32_t pid, uint64_t number, RemoteWindow* out) {
  const std::string folder = WindowSocketFolder();
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return false;
  const std::string suffix = "." + std::to_string(pid);
  std::vector<std::string> paths;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      paths.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  // A process has one socket per registered class and each answers for all its windows, so the
  // first yes settles it.
  for (const std::string& path : paths) {
    RemoteWindow w;
    w.socketPath = path;
    w.id = number;
    w.pid = pid;
    if (RemoteIsWindow(w)) {
      *out = w;
      return true;
    }
  }
  return false;
}

bool RemoteIsWindow(const RemoteWindow& w) {
  Writer req;
  req.U32(kMagic);
  req.U32(kOpIsWindow);
  req.U64(w.id);
  std::string reply;
  if (!Exchange(w.socketPath, req.out, reply, 1000)) return false;
  Reader r(reply);
  // The byte has to be read before ok is tested, so the order of the two operands matters.
  return r.U8() != 0 && r.ok;
}

bool RemoteWindowInfo(const RemoteWindow& w, bool* visible, std::string* title) {
  Writer req;
  req.U32(kMagic);
  req.U32(kOpInfo);
  req.U64(w.id);
  std::string reply;
  if (!Exchange(w.socketPath, req.out, reply, 1000)) return false;
  Reader r(reply);
  const bool live = r.U8() != 0;
  const bool shown = r.U8() != 0;
  std::string text = r.Str(kMaxText);
  // The outputs are written only on success, so a caller's values survive a failed query or a
  // window that is gone or not top-level.
  if (!r.ok || !live) return false;
  if (visible) *visible = shown;
  if (title) *title = std::move(text);
  return true;
}

// Nothing to update: each request is answered from the live window list at that moment.
void ClassWindowsChanged() {}

}  // namespace detail

}  // namespace plat::ui

using namespace plat::ui;

// Makes this program's windows findable from others, and returns 0 on failure. Registering a name
// again, in any ASCII case, returns the first atom and opens no second socket.
ATOM RegisterWindowClass(LPCTSTR lpszClassName) {
  if (!lpszClassName || !*lpszClassName || !IsUiThread()) return 0;
  const std::string cls = lpszClassName;
  Registry& r = Reg();
  {
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.byKey.find(LowerAscii(cls));
    if (it != r.byKey.end()) return it->second.atom;
  }
  const std::string folder = WindowSocketFolder();
  if (folder.empty()) return 0;
  const std::string path = folder + "/" + ClassKey(cls) + "." + std::to_string(::getpid());
  sockaddr_un addr;
  if (!Address(path, addr)) return 0;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  ::unlink(path.c_str());  // a socket of an earlier process with our pid
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return 0;
  }
  ::chmod(path.c_str(), 0600);
  ClassServer s;
  s.className = cls;
  s.path = path;
  s.fd = fd;
  s.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  // The notifier is also the connection's context object, so deleting it ends the callbacks. The
  // lambda keeps only the descriptor, as the local ClassServer is gone by the time it runs.
  QObject::connect(s.notifier, &QSocketNotifier::activated, s.notifier, [fd] { OnAccept(fd); });
  std::lock_guard<std::mutex> lock(r.mu);
  s.atom = r.nextAtom++;
  const ATOM atom = s.atom;
  r.byKey[LowerAscii(cls)] = s;
  return atom;
}

BOOL UnregisterClass(LPCTSTR lpszClassName, HINSTANCE) {
  if (!lpszClassName) return FALSE;
  Registry& r = Reg();
  ClassServer s;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    auto it = r.byKey.find(LowerAscii(lpszClassName));
    if (it == r.byKey.end()) return FALSE;
    // Copied out and erased under the lock, so a second call for the same name finds nothing and
    // cannot close the descriptor twice.
    s = it->second;
    r.byKey.erase(it);
  }
  // The notifier goes before the descriptor is closed; otherwise it would be watching a number the
  // system may hand to another file.
  delete s.notifier;
  ::close(s.fd);
  ::unlink(s.path.c_str());
  return TRUE;
}

HWND FindWindow(LPCTSTR lpClassName, LPCTSTR lpWindowName) {
  const bool anyClass = !lpClassName || !*lpClassName;
  const std::string cls = anyClass ? std::string() : lpClassName;
  if (IsUiThread()) {
    for (auto& [h, w] : detail::LocalWindows()) {
      if (!IsTopLevel(w)) continue;
      if (!anyClass && !SameName(w->GetClassName().str(), cls)) continue;
      // A null name accepts any title, but an empty one accepts only windows whose title is empty.
      if (lpWindowName && !SameName(Title(w), lpWindowName)) continue;
      return h;
    }
  }
  // All matching sockets are queried before the first fitting window is taken, so unresponsive
  // programs add their timeouts to the call.
  for (const Listed& l : ListRemote(cls, anyClass)) {
    if (lpWindowName && !SameName(l.title, lpWindowName)) continue;
    return detail::HandleForRemote(l.where);
  }
  return nullptr;
}

std::vector<ClassWindowInfo> EnumClassWindows(LPCTSTR lpClassName) {
  std::vector<ClassWindowInfo> out;
  if (!lpClassName || !*lpClassName) return out;
  const std::string cls = lpClassName;
  // The local window list is read on the UI thread alone; on another thread only the windows of
  // other programs are returned.
  if (IsUiThread()) {
    for (auto& [h, w] : detail::LocalWindows()) {
      if (!IsTopLevel(w) || !SameName(w->GetClassName().str(), cls)) continue;
      out.push_back({h, Title(w), static_cast<DWORD>(::getpid()), w->IsWindowVisible() != FALSE});
    }
  }
  for (const Listed& l : ListRemote(cls, false)) {
    out.push_back({detail::HandleForRemote(l.where), l.title, l.where.pid, l.visible});
  }
  return out;
}

std::vector<ClassWindowInfo> EnumProcessWindows(DWORD processId) {
  std::vector<ClassWindowInfo> out;
  // ListRemote takes 0 to mean no process filter, so it must not get that far.
  if (processId == 0) return out;
  if (processId == static_cast<DWORD>(::getpid())) {
    if (IsUiThread()) {
      for (auto& [h, w] : detail::LocalWindows()) {
        if (IsTopLevel(w)) out.push_back({h, Title(w), processId, w->IsWindowVisible() != FALSE});
      }
    }
    return out;
  }
  // Each class socket of the program lists all its windows: keep each once.
  std::vector<uint64_t> seen;
  for (const Listed& l : ListRemote(std::string(), true, processId)) {
    if (l.where.pid != processId) continue;
    bool again = false;
    // A program with two registered classes and three top-level windows sends six rows; comparing
    // window numbers leaves three.
    for (uint64_t id : seen) again |= id == l.where.id;
    if (again) continue;
    seen.push_back(l.where.id);
    out.push_back({detail::HandleForRemote(l.where), l.title, l.where.pid, l.visible});
  }
  return out;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  DWORD pid = 0;
  if (auto remote = detail::LookupRemote(hWnd)) {
    pid = remote->pid;
  } else if (detail::IsLive(hWnd)) {
    pid = static_cast<DWORD>(::getpid());
  }
  if (lpdwProcessId) *lpdwProcessId = pid;
  // The 1 only says that the owning process is known; it is not a real thread id.
  return pid ? 1 : 0;
}
