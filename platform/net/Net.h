// The socket layer of the suite: IPv4 UDP and TCP client sockets with the
// calling conventions of the sockets the protocols were written against
// (handles that are small numbers, SOCKET_ERROR plus a per-thread last error,
// blocking calls by default), on non-blocking POSIX sockets and poll.
//
// A SOCKET is a handle into a process-wide table, never a file descriptor, so
// a handle that was closed is detected instead of reaching a descriptor the
// kernel has meanwhile handed to someone else. Every call is thread-safe; in
// particular closesocket() from one thread makes a call blocked on the same
// socket in another thread return SOCKET_ERROR (WSAEINTR) at once.
//
// UDP sockets get 512 KiB send and receive buffers. Port-unreachable answers
// (a datagram sent to a port nobody listens on) are not reported as receive or
// send errors unless WSAIoctl(SIO_UDP_CONNRESET, TRUE) asks for them: a
// stray unreachable peer must not end a receive loop.
//
// All calls qualify the namespace (net::sendto, ...) so they never collide
// with the POSIX functions of the same names.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "platform/core/Tick.h"
#include "platform/wintypes.h"

namespace plat::net {

typedef unsigned int SOCKET;
constexpr SOCKET INVALID_SOCKET = ~0u;
constexpr int SOCKET_ERROR = -1;

// shutdown() directions.
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// WSAIoctl control code: switch the reporting of port-unreachable answers on
// a UDP socket (input: a BOOL).
constexpr DWORD SIO_UDP_CONNRESET = 0x9800000Cu;

// Last-error codes, as WSAGetLastError() gives them.
constexpr int WSAEINTR = 10004;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;

// Buffer size given to every UDP socket, both directions.
constexpr int kUdpBufferBytes = 512 * 1024;

// Process start-up and end of the socket layer. Startup returns 0; it also
// keeps a peer that closes a TCP connection from killing the process with
// SIGPIPE. The other calls work without it.
int WSAStartup(WORD versionRequested = 0x0202);
int WSACleanup();

// The last error of the calling thread (one of the codes above).
int WSAGetLastError();
void WSASetLastError(int error);
// The code above for a POSIX errno value (what SO_ERROR gives, say).
int WSAErrorFromErrno(int error);

// af must be AF_INET; type SOCK_DGRAM or SOCK_STREAM; protocol 0, IPPROTO_UDP
// or IPPROTO_TCP. INVALID_SOCKET on failure.
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);

int bind(SOCKET s, const sockaddr* addr, int addrLen);
int getsockname(SOCKET s, sockaddr* addr, int* addrLen);
int getpeername(SOCKET s, sockaddr* addr, int* addrLen);
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLen);
int getsockopt(SOCKET s, int level, int name, char* value, int* valueLen);

// Blocking unless the socket was made non-blocking; a non-blocking TCP
// connect returns SOCKET_ERROR with WSAEWOULDBLOCK and completes in the
// background (WaitWritable tells when).
int connect(SOCKET s, const sockaddr* addr, int addrLen);
// TCP connect that gives up after timeoutMs: SOCKET_ERROR with WSAETIMEDOUT.
// The socket stays in its blocking mode.
int ConnectTimeout(SOCKET s, const sockaddr* addr, int addrLen, DWORD timeoutMs);

// Stream sockets: listen for connections on a bound socket; accept takes one
// waiting connection (addr and addrLen may be null). The new socket has the
// listener's blocking mode. A non-blocking listener with nobody waiting gives
// INVALID_SOCKET with WSAEWOULDBLOCK.
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrLen);

int sendto(SOCKET s, const char* data, int len, int flags, const sockaddr* to, int toLen);
int recvfrom(SOCKET s, char* buffer, int len, int flags, sockaddr* from, int* fromLen);
// A datagram to address 0.0.0.0 fails with WSAEADDRNOTAVAIL (the kernel
// would otherwise deliver it to this host).
// A blocking send sends everything or fails.
int send(SOCKET s, const char* data, int len, int flags);
int recv(SOCKET s, char* buffer, int len, int flags);

// FIONBIO (*arg nonzero: non-blocking) and FIONREAD (bytes waiting).
int ioctlsocket(SOCKET s, long cmd, u_long* arg);
// Only SIO_UDP_CONNRESET is known; the other arguments may be null.
int WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inLen, void* out, DWORD outLen,
             DWORD* bytesReturned, void* overlapped, void* completion);

// Waits until the socket is readable (a datagram or data waits, or the peer
// closed) or timeoutMs passes (INFINITE waits until then or closesocket).
// 1 readable, 0 timed out, SOCKET_ERROR on a bad or closed handle.
int WaitReadable(SOCKET s, DWORD timeoutMs);
// The same for writable (a TCP connect in progress has ended).
int WaitWritable(SOCKET s, DWORD timeoutMs);

// Dotted text (the forms inet_addr accepts) to an IPv4 address in network
// byte order; INADDR_NONE for a null or malformed text.
unsigned long inet_addr(const char* text);
// The dotted text of an address in network byte order.
const char* inet_ntoa(in_addr addr);  // per-thread buffer
// A host name (or dotted text) to its first IPv4 address in network byte
// order, as gethostbyname would give it; INADDR_NONE when it cannot be
// resolved or is not a well-formed host name.
unsigned long ResolveHost(const char* name);
int gethostname(char* name, int len);

// The descriptor under a handle, for an event loop that watches it (the UI
// thread's socket notices); -1 for a bad handle. It stays valid only until
// closesocket(s): stop watching it first.
int NativeDescriptor(SOCKET s);

struct SocketWaitEntry;

// Ends a WaitSockets from another thread: Signal() makes the current or the
// next wait that watches it return at once, once. Every waker is also
// signalled when the test clock moves, because the waits it serves have
// time-outs computed from the tick (a worker sleeping until its next timer).
// The owner creates and deletes it, after the last wait on it has returned.
class Waker : private TickWatcher {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  // Any thread; cheap; signals pile up into one wake-up.
  void Signal();
  // False when the system gave no descriptor for it (then it never wakes).
  bool Valid() const { return m_fd >= 0; }

 private:
  friend int WaitSockets(SocketWaitEntry*, size_t, Waker*, long long, bool*);
  void OnTestClockMoved() override { Signal(); }
  // Takes a pending signal; true when there was one.
  bool Consume();

  int m_fd = -1;
};

// What WaitSockets found on one socket.
constexpr int kSocketReadable = 1;  // a datagram (or data, or the peer's close) waits
constexpr int kSocketFailed = 2;    // an error was pending on it; it was read and cleared (`error`)
constexpr int kSocketGone = 4;      // the handle does not exist, or it was closed during the wait

struct SocketWaitEntry {
  SOCKET socket = INVALID_SOCKET;
  int state = 0;  // output: 0 or one of the values above
  int error = 0;  // output: the WSA code of the error, with kSocketFailed
};

// Waits on many sockets at once (any number) until at least one is readable,
// failed or gone, `waker` (may be null) is signalled, or `timeoutUs`
// microseconds passed (negative: no limit). Returns the number of entries
// with a state; 0 on time-out or when woken (`woken`, may be null, tells
// which); SOCKET_ERROR when the wait itself failed. A port-unreachable answer
// pending on a UDP socket is cleared and waited past, as everywhere in this
// layer (unless SIO_UDP_CONNRESET asked for it). A socket closed by another
// thread ends the wait with kSocketGone; the wait never touches a descriptor
// the kernel has handed to someone else.
int WaitSockets(SocketWaitEntry* entries, size_t count, Waker* waker, long long timeoutUs, bool* woken = nullptr);

// Builds an IPv4 socket address; ipNet in network byte order, port in host order.
sockaddr_in MakeAddr(uint32_t ipNet, uint16_t port);

}  // namespace plat::net
