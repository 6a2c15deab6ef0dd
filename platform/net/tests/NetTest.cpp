#include "platform/net/Net.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "testing/common/WaitFor.h"

namespace net = plat::net;

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A UDP socket bound to an ephemeral port of 127.0.0.1.
net::SOCKET BoundUdp(uint16_t* port) {
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_NE(s, net::INVALID_SOCKET);
  sockaddr_in a = net::MakeAddr(kLoopback, 0);
  EXPECT_EQ(net::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int len = sizeof a;
  EXPECT_EQ(net::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  *port = ntohs(a.sin_port);
  return s;
}

// A port of 127.0.0.1 on which nobody listens (bound once, then released).
uint16_t DeadUdpPort() {
  uint16_t port = 0;
  net::SOCKET s = BoundUdp(&port);
  net::closesocket(s);
  return port;
}

TEST(NetUdp, LoopbackDatagramCarriesBytesAndSource) {
  uint16_t pa = 0, pb = 0;
  net::SOCKET a = BoundUdp(&pa);
  net::SOCKET b = BoundUdp(&pb);
  ASSERT_NE(pa, 0);

  const char payload[] = {'I', 'M', 'D', 0, char(0xFF)};
  sockaddr_in to = net::MakeAddr(kLoopback, pb);
  ASSERT_EQ(net::sendto(a, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 5);

  ASSERT_EQ(net::WaitReadable(b, 2000), 1);
  char buf[64] = {};
  sockaddr_in from{};
  int fromLen = sizeof from;
  ASSERT_EQ(net::recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 5);
  EXPECT_EQ(std::memcmp(buf, payload, 5), 0);
  EXPECT_EQ(from.sin_addr.s_addr, kLoopback);
  EXPECT_EQ(ntohs(from.sin_port), pa);

  // Nothing more waits: a short wait times out.
  EXPECT_EQ(net::WaitReadable(b, 30), 0);

  // Address 0 is no destination (it must not loop back to this host).
  sockaddr_in none = net::MakeAddr(0, pb);
  EXPECT_EQ(net::sendto(a, "x", 1, 0, reinterpret_cast<sockaddr*>(&none), sizeof none), net::SOCKET_ERROR);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAEADDRNOTAVAIL);
  EXPECT_EQ(net::WaitReadable(b, 30), 0);
  net::closesocket(a);
  net::closesocket(b);
}

TEST(NetUdp, LongDatagramIsCutToTheBuffer) {
  uint16_t pa = 0, pb = 0;
  net::SOCKET a = BoundUdp(&pa);
  net::SOCKET b = BoundUdp(&pb);
  std::string big(3000, 'x');
  sockaddr_in to = net::MakeAddr(kLoopback, pb);
  ASSERT_EQ(net::sendto(a, big.data(), int(big.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 3000);
  char buf[1400];
  EXPECT_EQ(net::recvfrom(b, buf, sizeof buf, 0, nullptr, nullptr), 1400);
  net::closesocket(a);
  net::closesocket(b);
}

TEST(NetUdp, SocketsGetLargeBuffers) {
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, 0);
  int size = 0, len = sizeof size;
  ASSERT_EQ(net::getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &len), 0);
  // The kernel may cap the request at its limit; it must at least not be the small default.
  EXPECT_GE(size, 200 * 1024);
  net::closesocket(s);
}

// A receive or a wait blocked in one thread ends, with an error, soon after
// another thread closes the socket.
class NetBlockedCall : public ::testing::TestWithParam<int> {};

TEST_P(NetBlockedCall, ReturnsWhenTheSocketIsClosed) {
  uint16_t port = 0;
  net::SOCKET s = BoundUdp(&port);
  std::atomic<bool> started{false}, done{false};
  std::atomic<int> result{0}, error{0};
  std::thread t([&] {
    started = true;
    char buf[64];
    int r = GetParam() == 0 ? net::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr)
                            : net::WaitReadable(s, INFINITE);
    result = r;
    error = net::WSAGetLastError();
    done = true;
  });
  ASSERT_TRUE(testing_support::WaitFor([&] { return started.load(); }));
  // The call must be blocked, not failing straight away.
  testing_support::PumpFor(50);
  ASSERT_FALSE(done.load());

  // Nothing else would ever end the call: it returns because of the close.
  EXPECT_EQ(net::closesocket(s), 0);
  ASSERT_TRUE(testing_support::WaitFor([&] { return done.load(); }));
  t.join();
  EXPECT_EQ(result.load(), net::SOCKET_ERROR);
  EXPECT_EQ(error.load(), net::WSAEINTR);
}

INSTANTIATE_TEST_SUITE_P(RecvAndWait, NetBlockedCall, ::testing::Values(0, 1));

TEST(NetUdp, ClosedHandleIsRefused) {
  uint16_t port = 0;
  net::SOCKET s = BoundUdp(&port);
  ASSERT_EQ(net::closesocket(s), 0);
  char buf[4];
  EXPECT_EQ(net::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), net::SOCKET_ERROR);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAENOTSOCK);
  EXPECT_EQ(net::closesocket(s), net::SOCKET_ERROR);
  // A new socket never takes the handle of one closed a moment ago.
  net::SOCKET t = net::socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(t, s);
  EXPECT_NE(t, 0u);
  net::closesocket(t);
}

// A connected UDP socket that sent to a dead port: by default the
// port-unreachable answer is swallowed; asked for, it is reported.
class NetPortUnreachable : public ::testing::TestWithParam<bool> {};

TEST_P(NetPortUnreachable, ReportedOnlyWhenAskedFor) {
  const bool report = GetParam();
  uint16_t port = 0;
  net::SOCKET s = BoundUdp(&port);
  BOOL on = report ? TRUE : FALSE;
  DWORD ret = 0;
  ASSERT_EQ(net::WSAIoctl(s, net::SIO_UDP_CONNRESET, &on, sizeof on, nullptr, 0, &ret, nullptr, nullptr), 0);
  sockaddr_in dead = net::MakeAddr(kLoopback, DeadUdpPort());
  ASSERT_EQ(net::connect(s, reinterpret_cast<sockaddr*>(&dead), sizeof dead), 0);
  ASSERT_EQ(net::send(s, "x", 1, 0), 1);

  u_long nb = 1;
  ASSERT_EQ(net::ioctlsocket(s, FIONBIO, &nb), 0);
  char buf[8];
  int r = 0, err = 0;
  // The ICMP answer arrives asynchronously; poll for its effect.
  testing_support::WaitFor([&] {
    r = net::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr);
    err = net::WSAGetLastError();
    return err == net::WSAECONNRESET;
  }, 500);
  EXPECT_EQ(r, net::SOCKET_ERROR);
  EXPECT_EQ(err, report ? net::WSAECONNRESET : net::WSAEWOULDBLOCK);
  if (!report) {
    // A wait is not fooled into "readable" by the swallowed answer, and later sends still work.
    EXPECT_EQ(net::WaitReadable(s, 50), 0);
    EXPECT_EQ(net::send(s, "y", 1, 0), 1);
  }
  net::closesocket(s);
}

INSTANTIATE_TEST_SUITE_P(Both, NetPortUnreachable, ::testing::Bool());

// A plain POSIX listener on an ephemeral loopback port, so the TCP client is
// checked against something it does not share code with.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = net::MakeAddr(kLoopback, 0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST(NetTcp, ConnectSendReceive) {
  Listener l;
  net::SOCKET c = net::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to = net::MakeAddr(kLoopback, l.port);
  ASSERT_EQ(net::ConnectTimeout(c, reinterpret_cast<sockaddr*>(&to), sizeof to, 2000), 0);
  int peer = ::accept(l.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  ASSERT_EQ(net::send(c, "hello", 5, 0), 5);
  char buf[16] = {};
  ASSERT_EQ(::recv(peer, buf, 5, MSG_WAITALL), 5);
  EXPECT_STREQ(buf, "hello");

  // Non-blocking: nothing there yet.
  u_long nb = 1;
  ASSERT_EQ(net::ioctlsocket(c, FIONBIO, &nb), 0);
  EXPECT_EQ(net::recv(c, buf, sizeof buf, 0), net::SOCKET_ERROR);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAEWOULDBLOCK);
  nb = 0;
  ASSERT_EQ(net::ioctlsocket(c, FIONBIO, &nb), 0);

  ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
  EXPECT_EQ(net::recv(c, buf, sizeof buf, 0), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");

  // The peer closes: a receive reports the end with 0.
  ::close(peer);
  EXPECT_EQ(net::recv(c, buf, sizeof buf, 0), 0);
  net::closesocket(c);
}

TEST(NetTcp, ListenAndAccept) {
  net::SOCKET l = net::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = net::MakeAddr(kLoopback, 0);
  ASSERT_EQ(net::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(net::listen(l, 5), 0);
  int len = sizeof a;
  ASSERT_EQ(net::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);

  // Non-blocking with nobody waiting: would block.
  u_long nb = 1;
  ASSERT_EQ(net::ioctlsocket(l, FIONBIO, &nb), 0);
  EXPECT_EQ(net::accept(l, nullptr, nullptr), net::INVALID_SOCKET);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAEWOULDBLOCK);

  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(net::WaitReadable(l, 5000), 1);
  sockaddr_in from{};
  int fromLen = sizeof from;
  net::SOCKET s = net::accept(l, reinterpret_cast<sockaddr*>(&from), &fromLen);
  ASSERT_NE(s, net::INVALID_SOCKET);
  EXPECT_EQ(from.sin_addr.s_addr, kLoopback);
  ASSERT_EQ(::send(c, "ping", 4, 0), 4);
  ASSERT_EQ(net::WaitReadable(s, 5000), 1);
  char buf[8] = {};
  EXPECT_EQ(net::recv(s, buf, sizeof buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  // A datagram socket cannot listen.
  net::SOCKET u = net::socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(net::listen(u, 5), net::SOCKET_ERROR);
  net::closesocket(u);
  ::close(c);
  net::closesocket(s);
  net::closesocket(l);
}

TEST(NetTcp, ConnectToClosedPortIsRefused) {
  uint16_t port;
  {
    Listener l;
    port = l.port;
  }
  net::SOCKET c = net::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to = net::MakeAddr(kLoopback, port);
  EXPECT_EQ(net::ConnectTimeout(c, reinterpret_cast<sockaddr*>(&to), sizeof to, 2000), net::SOCKET_ERROR);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAECONNREFUSED);
  net::closesocket(c);
}

TEST(NetResolve, LocalhostAndDottedText) {
  EXPECT_EQ(net::ResolveHost("localhost"), kLoopback);
  EXPECT_EQ(net::ResolveHost("127.0.0.5"), htonl(0x7F000005));
  EXPECT_EQ(net::inet_addr("10.1.2.3"), htonl(0x0A010203));
  char name[256];
  ASSERT_EQ(net::gethostname(name, sizeof name), 0);
  EXPECT_GT(std::strlen(name), 0u);
}

TEST(NetResolve, BadTextGivesNone) {
  // Each of these is refused before any lookup, so the test needs no network.
  const char* bad[] = {nullptr, "", "bad name", "a..b", ".", "host/../x", "x;rm", "1.2.3.4.5", "300.1.1.1",
                       "\xC4\xE3\xBA\xC3"};
  for (const char* text : bad) {
    EXPECT_EQ(net::ResolveHost(text), INADDR_NONE) << (text ? text : "(null)");
  }
  EXPECT_EQ(net::inet_addr(nullptr), INADDR_NONE);
  EXPECT_EQ(net::inet_addr("1.2.3.999"), INADDR_NONE);
  EXPECT_EQ(net::inet_addr("localhost"), INADDR_NONE);
}

TEST(NetSocket, OnlyIpv4UdpAndTcp) {
  EXPECT_EQ(net::socket(AF_INET6, SOCK_DGRAM, 0), net::INVALID_SOCKET);
  EXPECT_EQ(net::WSAGetLastError(), net::WSAEAFNOSUPPORT);
  EXPECT_EQ(net::socket(AF_INET, SOCK_RAW, 0), net::INVALID_SOCKET);
  EXPECT_EQ(net::socket(AF_INET, SOCK_DGRAM, IPPROTO_TCP), net::INVALID_SOCKET);
}

}  // namespace
