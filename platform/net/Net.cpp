/*
 * Gives callers numbered handles for kernel sockets that are opened non-blocking, and rebuilds
 * blocking behaviour on top of them. A typical call turns its handle into a shared reference
 * through the table, tries the kernel operation, and on EAGAIN either reports it or waits in
 * WaitFor and tries again, depending on the socket's mode flag. closesocket removes the table
 * entry, sets the closed flag and signals the socket's eventfd, which ends waits in other threads.
 * Failures leave a per-thread code, translated from errno where the kernel gave one. WaitSockets
 * applies the same waiting rules to many sockets plus a Waker.
 */
#include "platform/net/Net.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat::net {
namespace {

// Written on failure and by WSASetLastError. A successful call leaves the old value in place, so
// it means something only right after a call has reported failure.
thread_local int t_lastError = 0;

// Several errno values share one code, so the translation can't be reversed: EPIPE and ECONNRESET
// both become 10054. A value without a case becomes WSAEINVAL, which therefore doesn't prove that
// an argument was bad.
int MapErrno(int e) {
  switch (e) {
    case EINTR: return WSAEINTR;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

// Returns SOCKET_ERROR so that int functions can fail in one statement. Functions returning a
// SOCKET call it for its side effect and then return INVALID_SOCKET themselves.
int Fail(int wsaError) {
  t_lastError = wsaError;
  return SOCKET_ERROR;
}

// Must run before anything else that can change errno, including the close calls in ~Sock.
int FailErrno() { return Fail(MapErrno(errno)); }

// One open socket. The descriptors are closed when the last call using the
// socket has returned, so a close racing a blocked call never lets that call
// touch a descriptor number the kernel has reused.
struct Sock {
  int fd = -1;
  // Signalled once and never read back, so it stays readable and wakes every present and later
  // waiter on this socket, not just one.
  int wakeFd = -1;  // eventfd signalled by closesocket
  int type = SOCK_DGRAM;
  // Catches a close that happens while a call is between waits; wakeFd covers the time spent
  // inside poll.
  std::atomic<bool> closed{false};
  // The mode the caller sees. The descriptor itself is non-blocking in either mode, and this flag
  // decides whether EAGAIN is returned or waited out.
  std::atomic<bool> nonBlocking{false};
  std::atomic<bool> reportConnReset{false};

  ~Sock() {
    if (fd >= 0) ::close(fd);
    if (wakeFd >= 0) ::close(wakeFd);
  }
};

using SockPtr = std::shared_ptr<Sock>;

// Guards g_table and g_nextHandle. It is held for table work only, never during a wait or a kernel
// socket operation, so one blocked socket can't hold up the others.
std::mutex g_tableLock;
std::unordered_map<SOCKET, SockPtr> g_table;
SOCKET g_nextHandle = 1;

// Returns a counted reference, which keeps the descriptors open after the lock is released even if
// the handle is closed at once. An unknown handle gives null and leaves the last error alone,
// which WaitSockets relies on.
SockPtr Find(SOCKET s) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  auto it = g_table.find(s);
  if (it == g_table.end()) return nullptr;
  return it->second;
}

SockPtr FindOrFail(SOCKET s) {
  SockPtr p = Find(s);
  if (!p) Fail(WSAENOTSOCK);
  return p;
}

// Milliseconds left until `deadline`, as a poll() time-out; -1 waits for ever.
int PollTimeout(bool infinite, std::chrono::steady_clock::time_point deadline) {
  if (infinite) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left < 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for `events` on the socket or its close. 1 ready, 0 timed out,
// SOCKET_ERROR (WSAEINTR) when the socket was closed meanwhile.
int WaitFor(const SockPtr& p, short events, DWORD timeoutMs) {
  const bool infinite = timeoutMs == INFINITE;
  // Fixing the deadline once, and recomputing the time left on each round, keeps signals and
  // discarded errors from lengthening the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
  while (true) {
    if (p->closed.load()) return Fail(WSAEINTR);
    pollfd fds[2] = {{p->fd, events, 0}, {p->wakeFd, POLLIN, 0}};
    int r = ::poll(fds, 2, PollTimeout(infinite, deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    // The close is tested before readiness, so a socket that is both closed and readable reports
    // WSAEINTR.
    if (p->closed.load() || (fds[1].revents & POLLIN)) return Fail(WSAEINTR);
    if (r == 0) return 0;
    if ((fds[0].revents & POLLERR) && !(fds[0].revents & events) && p->type == SOCK_DGRAM &&
        !p->reportConnReset.load()) {
      // Only a port-unreachable answer is pending: it is not news for the
      // caller, who would otherwise find nothing to read.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(p->fd, SOL_SOCKET, SO_ERROR, &err, &len);
      // Reading SO_ERROR has already cleared the error, so the next poll doesn't return at once
      // for the same reason. Zero means it was gone before this read, for instance taken by
      // another thread.
      if (err == ECONNREFUSED || err == 0) continue;
      return 1;
    }
    // An error or hang-up also counts as ready, even when the requested event is absent. The
    // caller's next operation on the socket then finds out what happened.
    if (fds[0].revents) return 1;
  }
}

// True when a refused datagram should be hidden from the caller. The kernel clears the pending
// error as it reports it, so callers can simply retry the operation.
bool IsPortUnreachable(const SockPtr& p, int e) {
  return e == ECONNREFUSED && p->type == SOCK_DGRAM && !p->reportConnReset.load();
}

// Checks only for null and for room for an IPv4 address; the family is left to the kernel. Longer
// lengths pass, since the callers hand the kernel exactly sizeof(sockaddr_in).
bool SockaddrOk(const sockaddr* addr, int len) {
  return addr && len >= static_cast<int>(sizeof(sockaddr_in));
}

}  // namespace

// The version is ignored and calls aren't counted, so repeating it is harmless. The signal setting
// applies to the whole process; WSACleanup neither undoes it nor closes open sockets.
int WSAStartup(WORD) {
  ::signal(SIGPIPE, SIG_IGN);
  return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }
int WSAErrorFromErrno(int error) { return MapErrno(error); }

SOCKET socket(int af, int type, int protocol) {
  if (af != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (!((type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) ||
        (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)))) {
    Fail(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  auto p = std::make_shared<Sock>();
  p->type = type;
  // Non-blocking in both modes: a call stuck inside the kernel operation itself could not be woken
  // by closesocket, whereas one waiting in poll on wakeFd can.
  p->fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (p->fd < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  p->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (p->wakeFd < 0) {
    // The error is recorded first; returning then destroys the Sock, which closes the socket
    // descriptor already opened.
    FailErrno();
    return INVALID_SOCKET;
  }
  if (type == SOCK_DGRAM) {
    int size = kUdpBufferBytes;
    ::setsockopt(p->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(p->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  std::lock_guard<std::mutex> lock(g_tableLock);
  SOCKET h;
  // Numbers count upward, so a closed handle isn't given out again until the counter has wrapped.
  // After handing out 0xFFFFFFFE the counter would reach INVALID_SOCKET and restarts at 1; from
  // then on the table check skips numbers still in use.
  do {
    h = g_nextHandle++;
    if (g_nextHandle == INVALID_SOCKET) g_nextHandle = 1;
  } while (h == 0 || h == INVALID_SOCKET || g_table.count(h));
  g_table.emplace(h, std::move(p));
  return h;
}

int closesocket(SOCKET s) {
  SockPtr p;
  {
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_table.find(s);
    if (it == g_table.end()) return Fail(WSAENOTSOCK);
    // Taking the reference out of the table lets the descriptors be closed after the lock is
    // released. A second close of the same handle finds no entry and fails with WSAENOTSOCK.
    p = std::move(it->second);
    g_table.erase(it);
  }
  // Set before the eventfd is written, so a waiter woken by the write also sees the flag. If other
  // calls still hold references, the last of them closes the descriptors, which can be after this
  // function has returned.
  p->closed.store(true);
  uint64_t one = 1;
  (void)!::write(p->wakeFd, &one, sizeof one);
  return 0;
}

int shutdown(SOCKET s, int how) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (how < SD_RECEIVE || how > SD_BOTH) return Fail(WSAEINVAL);
  if (::shutdown(p->fd, how) != 0) {
    // An unconnected UDP socket has nothing to shut down; that is no error here.
    if (errno == ENOTCONN && p->type == SOCK_DGRAM) return 0;
    return FailErrno();
  }
  return 0;
}

int bind(SOCKET s, const sockaddr* addr, int addrLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!SockaddrOk(addr, addrLen)) return Fail(WSAEFAULT);
  if (::bind(p->fd, addr, sizeof(sockaddr_in)) != 0) return FailErrno();
  return 0;
}

int getsockname(SOCKET s, sockaddr* addr, int* addrLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!addr || !addrLen || *addrLen < 0) return Fail(WSAEFAULT);
  // The length goes in as the buffer's size and comes back as the address's full size. The kernel
  // cuts the address to fit a smaller buffer, so a larger returned value means truncation.
  socklen_t len = static_cast<socklen_t>(*addrLen);
  if (::getsockname(p->fd, addr, &len) != 0) return FailErrno();
  *addrLen = static_cast<int>(len);
  return 0;
}

int getpeername(SOCKET s, sockaddr* addr, int* addrLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!addr || !addrLen || *addrLen < 0) return Fail(WSAEFAULT);
  socklen_t len = static_cast<socklen_t>(*addrLen);
  if (::getpeername(p->fd, addr, &len) != 0) return FailErrno();
  *addrLen = static_cast<int>(len);
  return 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!value || valueLen < 0) return Fail(WSAEFAULT);
  // Level, name and value go to the kernel as they are, so they must be the platform's own
  // constants and layouts.
  if (::setsockopt(p->fd, level, name, value, static_cast<socklen_t>(valueLen)) != 0) return FailErrno();
  return 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* valueLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!value || !valueLen || *valueLen < 0) return Fail(WSAEFAULT);
  socklen_t len = static_cast<socklen_t>(*valueLen);
  if (::getsockopt(p->fd, level, name, value, &len) != 0) return FailErrno();
  *valueLen = static_cast<int>(len);
  return 0;
}

namespace {

// Shared by connect and ConnectTimeout. With honourNonBlocking false, it waits even on a socket in
// non-blocking mode, which lets ConnectTimeout apply its limit without touching the mode flag. A
// UDP connect only records the peer and normally finishes in the first call.
int ConnectFor(const SockPtr& p, const sockaddr* addr, DWORD timeoutMs, bool honourNonBlocking) {
  if (::connect(p->fd, addr, sizeof(sockaddr_in)) == 0) return 0;
  if (errno != EINPROGRESS) return FailErrno();
  if (honourNonBlocking && p->nonBlocking.load()) return Fail(WSAEWOULDBLOCK);
  int r = WaitFor(p, POLLOUT, timeoutMs);
  if (r == SOCKET_ERROR) return SOCKET_ERROR;
  if (r == 0) {
    // Abandon the attempt so that a later connect starts afresh.
    ::shutdown(p->fd, SHUT_RDWR);
    return Fail(WSAETIMEDOUT);
  }
  int err = 0;
  socklen_t len = sizeof err;
  // Writable means only that the attempt has ended; SO_ERROR tells how. WaitFor reads that value
  // for datagram sockets alone, so a TCP result is still there: 0 for connected, or ECONNREFUSED,
  // which becomes 10061.
  if (::getsockopt(p->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return FailErrno();
  if (err != 0) return Fail(MapErrno(err));
  return 0;
}

}  // namespace

int connect(SOCKET s, const sockaddr* addr, int addrLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!SockaddrOk(addr, addrLen)) return Fail(WSAEFAULT);
  return ConnectFor(p, addr, INFINITE, true);
}

int ConnectTimeout(SOCKET s, const sockaddr* addr, int addrLen, DWORD timeoutMs) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!SockaddrOk(addr, addrLen)) return Fail(WSAEFAULT);
  return ConnectFor(p, addr, timeoutMs, false);
}

int listen(SOCKET s, int backlog) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (p->type != SOCK_STREAM) return Fail(WSAEOPNOTSUPP);
  if (::listen(p->fd, backlog) != 0) return FailErrno();
  return 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return INVALID_SOCKET;
  if (p->type != SOCK_STREAM) {
    Fail(WSAEOPNOTSUPP);
    return INVALID_SOCKET;
  }
  if (addr && (!addrLen || *addrLen < static_cast<int>(sizeof(sockaddr_in)))) {
    Fail(WSAEFAULT);
    return INVALID_SOCKET;
  }
  int fd = -1;
  sockaddr_in from{};
  while (true) {
    if (p->closed.load()) {
      Fail(WSAEINTR);
      return INVALID_SOCKET;
    }
    socklen_t len = sizeof from;
    fd = ::accept4(p->fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) break;
    // ECONNABORTED means a client gave up while queued; that concerns the one connection, so the
    // next is tried.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN && !p->nonBlocking.load()) {
      if (WaitFor(p, POLLIN, INFINITE) == SOCKET_ERROR) return INVALID_SOCKET;
      // Readiness is no promise: another thread may accept the connection first, so the loop tries
      // again and may wait again.
      continue;
    }
    FailErrno();
    return INVALID_SOCKET;
  }
  auto c = std::make_shared<Sock>();
  c->type = SOCK_STREAM;
  c->fd = fd;
  // The mode is copied once; later changes to the listener don't reach the accepted socket.
  c->nonBlocking.store(p->nonBlocking.load());
  c->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // On failure the new Sock is destroyed, which closes the accepted connection too.
  if (c->wakeFd < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  if (addr) {
    std::memcpy(addr, &from, sizeof from);
    *addrLen = sizeof from;
  }
  std::lock_guard<std::mutex> lock(g_tableLock);
  SOCKET h;
  do {
    h = g_nextHandle++;
    if (g_nextHandle == INVALID_SOCKET) g_nextHandle = 1;
  } while (h == 0 || h == INVALID_SOCKET || g_table.count(h));
  g_table.emplace(h, std::move(c));
  return h;
}

int sendto(SOCKET s, const char* data, int len, int flags, const sockaddr* to, int toLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  // A null pointer is accepted with length 0, so an empty datagram can be sent.
  if (len < 0 || (!data && len > 0)) return Fail(WSAEFAULT);
  if (to && toLen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  if (to && reinterpret_cast<const sockaddr_in*>(to)->sin_addr.s_addr == 0) return Fail(WSAEADDRNOTAVAIL);
  while (true) {
    if (p->closed.load()) return Fail(WSAEINTR);
    ssize_t n = ::sendto(p->fd, data, static_cast<size_t>(len), flags | MSG_NOSIGNAL, to,
                         to ? sizeof(sockaddr_in) : 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    // An earlier datagram's port-unreachable answer is pending on a connected
    // socket; this datagram was not sent, so try once more.
    if (IsPortUnreachable(p, errno)) continue;
    if (errno == EAGAIN && !p->nonBlocking.load()) {
      if (WaitFor(p, POLLOUT, INFINITE) == SOCKET_ERROR) return SOCKET_ERROR;
      continue;
    }
    return FailErrno();
  }
}

int recvfrom(SOCKET s, char* buffer, int len, int flags, sockaddr* from, int* fromLen) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (len < 0 || (!buffer && len > 0)) return Fail(WSAEFAULT);
  if (from && (!fromLen || *fromLen < static_cast<int>(sizeof(sockaddr_in)))) return Fail(WSAEFAULT);
  while (true) {
    if (p->closed.load()) return Fail(WSAEINTR);
    sockaddr_in src{};
    socklen_t srcLen = sizeof src;
    // A datagram longer than the buffer is cut to the buffer, as the
    // protocol readers expect (they read at most their buffer's size).
    ssize_t n = ::recvfrom(p->fd, buffer, static_cast<size_t>(len), flags,
                           reinterpret_cast<sockaddr*>(&src), &srcLen);
    // Zero is a valid result here, an empty datagram, and must not be taken for a closed peer on
    // UDP.
    if (n >= 0) {
      if (from) {
        std::memcpy(from, &src, sizeof src);
        *fromLen = sizeof src;
      }
      return static_cast<int>(n);
    }
    if (errno == EINTR || IsPortUnreachable(p, errno)) continue;
    if (errno == EAGAIN && !p->nonBlocking.load()) {
      if (WaitFor(p, POLLIN, INFINITE) == SOCKET_ERROR) return SOCKET_ERROR;
      continue;
    }
    // Reached only when reporting was switched on. The general table would give WSAECONNREFUSED
    // (10061) for this errno; a UDP receive gives WSAECONNRESET (10054) instead.
    if (errno == ECONNREFUSED && p->type == SOCK_DGRAM) return Fail(WSAECONNRESET);
    return FailErrno();
  }
}

int send(SOCKET s, const char* data, int len, int flags) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (p->type == SOCK_DGRAM) return sendto(s, data, len, flags, nullptr, 0);
  if (len < 0 || (!data && len > 0)) return Fail(WSAEFAULT);
  int sent = 0;
  // Continues from where the kernel stopped: if it takes 600 of 1000 bytes, the next round offers
  // the remaining 400. The second condition gives a zero-length send exactly one successful kernel
  // call instead of skipping it.
  while (sent < len || len == 0) {
    if (p->closed.load()) return Fail(WSAEINTR);
    ssize_t n = ::send(p->fd, data + sent, static_cast<size_t>(len - sent), flags | MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<int>(n);
      if (len == 0) break;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (p->nonBlocking.load()) {
        // In non-blocking mode progress counts as success: with 600 of 1000 bytes taken, 600 is
        // returned and the caller must send the rest. WSAEWOULDBLOCK means that nothing was taken.
        if (sent > 0) return sent;
        return Fail(WSAEWOULDBLOCK);
      }
      if (WaitFor(p, POLLOUT, INFINITE) == SOCKET_ERROR) return SOCKET_ERROR;
      continue;
    }
    return FailErrno();
  }
  return sent;
}

int recv(SOCKET s, char* buffer, int len, int flags) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (p->type == SOCK_DGRAM) return recvfrom(s, buffer, len, flags, nullptr, nullptr);
  if (len < 0 || (!buffer && len > 0)) return Fail(WSAEFAULT);
  while (true) {
    if (p->closed.load()) return Fail(WSAEINTR);
    ssize_t n = ::recv(p->fd, buffer, static_cast<size_t>(len), flags);
    // Zero for a nonzero length means the peer has ended its side of the stream.
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN && !p->nonBlocking.load()) {
      if (WaitFor(p, POLLIN, INFINITE) == SOCKET_ERROR) return SOCKET_ERROR;
      continue;
    }
    return FailErrno();
  }
}

int ioctlsocket(SOCKET s, long cmd, u_long* arg) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (!arg) return Fail(WSAEFAULT);
  if (cmd == static_cast<long>(FIONBIO)) {
    // Only the flag changes. A call already waiting in another thread keeps waiting and reads the
    // new mode the next time it meets EAGAIN.
    p->nonBlocking.store(*arg != 0);
    return 0;
  }
  if (cmd == static_cast<long>(FIONREAD)) {
    int n = 0;
    if (::ioctl(p->fd, FIONREAD, &n) != 0) return FailErrno();
    *arg = static_cast<u_long>(n < 0 ? 0 : n);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inLen, void*, DWORD, DWORD* bytesReturned, void*, void*) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  if (code != SIO_UDP_CONNRESET) return Fail(WSAEOPNOTSUPP);
  if (p->type != SOCK_DGRAM) return Fail(WSAEINVAL);
  if (!in || inLen < sizeof(BOOL)) return Fail(WSAEFAULT);
  BOOL on;
  // Copied bytewise because the caller's buffer need not be aligned for a BOOL.
  std::memcpy(&on, in, sizeof on);
  p->reportConnReset.store(on != FALSE);
  if (bytesReturned) *bytesReturned = 0;
  return 0;
}

int WaitReadable(SOCKET s, DWORD timeoutMs) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  return WaitFor(p, POLLIN, timeoutMs);
}

int WaitWritable(SOCKET s, DWORD timeoutMs) {
  SockPtr p = FindOrFail(s);
  if (!p) return SOCKET_ERROR;
  return WaitFor(p, POLLOUT, timeoutMs);
}

unsigned long inet_addr(const char* text) {
  if (!text) return INADDR_NONE;
  return ::inet_addr(text);
}

const char* inet_ntoa(in_addr addr) {
  // The next call in the same thread overwrites the text, so two results can't be used in one
  // expression without copying the first.
  thread_local char buf[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &addr, buf, sizeof buf)) buf[0] = 0;
  return buf;
}

namespace {

// A host name as the resolver accepts it: labels of letters, digits and
// hyphens (underscores too, as some local names have them), separated by
// dots. Anything else is refused before it reaches the resolver.
bool WellFormedHostName(const char* name) {
  size_t len = std::strlen(name);
  if (len == 0 || len > 253) return false;
  // Length of the current label. It must be nonzero at each dot, which refuses "a..b" and a
  // leading dot, while one trailing dot, as in "host.", passes.
  size_t label = 0;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || ++label > 63) return false;
  }
  return true;
}

bool AllDigitsAndDots(const char* text) {
  for (const char* c = text; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || *c == '.')) return false;
  return true;
}

}  // namespace

unsigned long ResolveHost(const char* name) {
  if (!name || !*name) {
    t_lastError = WSAHOST_NOT_FOUND;
    return INADDR_NONE;
  }
  // Dotted text resolves to itself, as gethostbyname does for it.
  if (AllDigitsAndDots(name)) {
    in_addr a{};
    // Short forms count as well: "10.1" gives 10.0.0.1. Text such as "1.2.3.4.5" fails here and is
    // never passed on as a host name.
    if (::inet_aton(name, &a)) return a.s_addr;
    t_lastError = WSAHOST_NOT_FOUND;
    return INADDR_NONE;
  }
  if (!WellFormedHostName(name)) {
    t_lastError = WSAHOST_NOT_FOUND;
    return INADDR_NONE;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) {
    t_lastError = WSAHOST_NOT_FOUND;
    return INADDR_NONE;
  }
  unsigned long result = INADDR_NONE;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
      result = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  ::freeaddrinfo(res);
  if (result == INADDR_NONE) t_lastError = WSAHOST_NOT_FOUND;
  return result;
}

int gethostname(char* name, int len) {
  if (!name || len <= 0) return Fail(WSAEFAULT);
  if (::gethostname(name, static_cast<size_t>(len)) != 0) return FailErrno();
  // Ensures termination, since a name cut to fit the buffer need not end in a zero.
  name[len - 1] = 0;
  return 0;
}

// Hands out the bare number without a reference, so nothing here keeps the descriptor open for the
// caller.
int NativeDescriptor(SOCKET s) {
  SockPtr p = FindOrFail(s);
  return p ? p->fd : -1;
}

Waker::Waker() {
  // Created before the clock registration, so a clock move reported from then on has a descriptor
  // to signal. The destructor goes the opposite way and unregisters before closing.
  m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  WatchTestClock(this);
}

Waker::~Waker() {
  UnwatchTestClock(this);
  if (m_fd >= 0) ::close(m_fd);
}

// Adds 1 to the eventfd's counter. A signal sent while nobody waits stays there for the next wait.
void Waker::Signal() {
  if (m_fd < 0) return;
  uint64_t one = 1;
  (void)!::write(m_fd, &one, sizeof one);
}

bool Waker::Consume() {
  if (m_fd < 0) return false;
  uint64_t count = 0;
  // One read takes the whole counter: three signals read as 3 and leave 0. With nothing pending
  // the non-blocking read fails, giving false, so of several waits sharing a waker only one gets
  // the signal.
  return ::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

int WaitSockets(SocketWaitEntry* entries, size_t count, Waker* waker, long long timeoutUs, bool* woken) {
  if (woken) *woken = false;
  if (count > 0 && !entries) return Fail(WSAEFAULT);
  // The references keep every descriptor open until the wait is over, even
  // when another thread closes a handle meanwhile.
  std::vector<SockPtr> socks(count);
  int found = 0;
  for (size_t i = 0; i < count; ++i) {
    entries[i].state = 0;
    entries[i].error = 0;
    socks[i] = Find(entries[i].socket);
    if (!socks[i] || socks[i]->closed.load()) {
      entries[i].state = kSocketGone;
      ++found;
    }
  }
  // Returns without polling, so the other entries keep state 0 even if data is waiting on them.
  if (found > 0) return found;

  // Per socket its descriptor and its close signal; the waker last.
  std::vector<pollfd> fds;
  // Socket i occupies places 2i and 2i+1. With three sockets the waker sits at index 6, and
  // fds.back() is the waker only when withWaker is true.
  fds.reserve(2 * count + 1);
  for (const SockPtr& p : socks) {
    fds.push_back({p->fd, POLLIN, 0});
    fds.push_back({p->wakeFd, POLLIN, 0});
  }
  const bool withWaker = waker && waker->Valid();
  if (withWaker) fds.push_back({waker->m_fd, POLLIN, 0});

  const bool infinite = timeoutUs < 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(infinite ? 0 : timeoutUs);
  while (true) {
    timespec ts{};
    if (!infinite) {
      // ppoll takes nanoseconds, so limits below a millisecond survive. With 1,500,000
      // microseconds left the split is 1 second and 500,000,000 nanoseconds.
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left < 0) left = 0;
      ts.tv_sec = static_cast<time_t>(left / 1000000000);
      ts.tv_nsec = static_cast<long>(left % 1000000000);
    }
    for (pollfd& f : fds) f.revents = 0;
    const int r = ::ppoll(fds.data(), fds.size(), infinite ? nullptr : &ts, nullptr);
    if (r < 0) {
      if (errno == EINTR) continue;
      return FailErrno();
    }
    for (size_t i = 0; i < count; ++i) {
      const SockPtr& p = socks[i];
      const short rev = fds[2 * i].revents;
      // A close outranks waiting data. A hang-up counts as readable below, because reading is how
      // the caller learns of the stream's end.
      if (p->closed.load() || fds[2 * i + 1].revents || (rev & POLLNVAL)) {
        entries[i].state = kSocketGone;
      } else if (rev & (POLLIN | POLLHUP)) {
        entries[i].state = kSocketReadable;
      } else if (rev & POLLERR) {
        // Reading the pending error clears it, so the socket stays usable
        // and the next wait does not report it again.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(p->fd, SOL_SOCKET, SO_ERROR, &err, &len);
        // Leaves the state at 0, so a hidden error doesn't count as a result and the wait goes on.
        if (err == 0 || IsPortUnreachable(p, err)) continue;
        entries[i].state = kSocketFailed;
        entries[i].error = err == ECONNREFUSED && p->type == SOCK_DGRAM ? WSAECONNRESET : MapErrno(err);
      }
      if (entries[i].state) ++found;
    }
    // Socket results come before the waker. A signal arriving at the same moment isn't consumed,
    // so the next wait with this waker can still report it.
    if (found > 0) return found;
    if (withWaker && fds.back().revents && waker->Consume()) {
      if (woken) *woken = true;
      return 0;
    }
    if (r == 0) return 0;
    // Needed after rounds that found only discarded errors or a signal taken by another wait; a
    // steady run of these could otherwise carry the loop past its deadline.
    if (!infinite && std::chrono::steady_clock::now() >= deadline) return 0;
  }
}

// Only the port is converted; ipNet must already be in network order, as ResolveHost returns it.
// Port 80 is stored as the bytes 0x00 0x50.
sockaddr_in MakeAddr(uint32_t ipNet, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ipNet;
  a.sin_port = htons(port);
  return a;
}

}  // namespace plat::net
