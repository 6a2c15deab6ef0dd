/*
 * Runs IMUdpSocket on real sockets, mostly on loopback: opening and failing to open, turning names
 * into addresses, sending to a given or a stored address, and closing, also while another thread
 * receives. Create answers 1 for success and 0 otherwise, and a handle of 0 means closed. Most
 * sockets are bound to port 0, so the system picks a free port and BoundPort asks for it
 * afterwards.
 */
#include "libs/udpchannel/IMUdpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "testing/common/WaitFor.h"
#include "testing/udpresponder/UdpResponder.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Asks the system through getsockname, since a socket created with port 0 learns its number only
// when bound. The result is in host order, the form in which SendTo and Create take a port.
uint16_t BoundPort(const IMUdpSocket& s) {
  sockaddr_in a{};
  int len = sizeof a;
  plat::net::getsockname(s.GetSocket(), reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

TEST(IMUdpSocket, CreateOnOpenSocketReturnsZeroAndKeepsIt) {
  IMUdpSocket s;
  EXPECT_EQ(s.GetSocket(), 0u);
  ASSERT_EQ(s.Create(0, "127.0.0.1"), 1);
  unsigned int handle = s.GetSocket();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(s.GetLocalAddr().sin_addr.s_addr, kLoopback);

  // This call asks for every address instead of loopback, so a socket that had been rebound would
  // show a different local address below.
  EXPECT_EQ(s.Create(0, nullptr), 0);
  EXPECT_EQ(s.GetSocket(), handle);
  EXPECT_EQ(s.GetLocalAddr().sin_addr.s_addr, kLoopback);
}

TEST(IMUdpSocket, CreateBindsAnyOrTheGivenAddress) {
  IMUdpSocket any;
  ASSERT_EQ(any.Create(0, nullptr), 1);
  EXPECT_EQ(any.GetLocalAddr().sin_addr.s_addr, htonl(INADDR_ANY));
  EXPECT_EQ(any.GetLocalAddr().sin_family, AF_INET);

  // Bound to the loopback address: a datagram to it arrives, with its sender.
  IMUdpSocket lo, peer;
  ASSERT_EQ(lo.Create(0, "127.0.0.1"), 1);
  ASSERT_EQ(peer.Create(0, "127.0.0.1"), 1);
  EXPECT_EQ(peer.SendTo("abc", 3, "127.0.0.1", BoundPort(lo)), 3);
  char buf[16];
  sockaddr_in from{};
  ASSERT_EQ(lo.RecvFrom(buf, sizeof buf, reinterpret_cast<sockaddr*>(&from)), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(from.sin_addr.s_addr, kLoopback);
  EXPECT_EQ(ntohs(from.sin_port), BoundPort(peer));
}

TEST(IMUdpSocket, FailedCreateLeavesItClosedAndReusable) {
  IMUdpSocket taken;
  ASSERT_EQ(taken.Create(0, "127.0.0.1"), 1);
  IMUdpSocket s;
  // Port in use; an address that is not this host's; a name that does not
  // resolve (which must not fall back to binding every address).
  EXPECT_EQ(s.Create(BoundPort(taken), "127.0.0.1"), 0);
  EXPECT_EQ(s.Create(0, "192.0.2.1"), 0);
  EXPECT_EQ(s.Create(0, "no such host!"), 0);
  EXPECT_EQ(s.GetSocket(), 0u);
  EXPECT_EQ(s.GetLocalAddr().sin_addr.s_addr, 0u);
  EXPECT_EQ(s.GetLocalAddr().sin_port, 0);
  EXPECT_EQ(s.Create(0, "localhost"), 1);
}

// Results are in network order. A malformed dotted address gives INADDR_NONE, but a failed lookup
// gives 0, which is also INADDR_ANY. A caller that binds the result must therefore tell the two
// meanings of 0 apart, as the "no such host!" case above checks for Create.
TEST(IMUdpSocket, Name2Inet) {
  struct Case {
    const char* text;
    unsigned long expected;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"localhost", kLoopback},
      {"10.0.0.1", htonl(0x0A000001)},
      {"127.0.0.9", htonl(0x7F000009)},
      {"1.2.3.999", INADDR_NONE},  // dotted but malformed: inet_addr's error value
      {"...", INADDR_NONE},
      {"bad name", 0},             // a name that cannot be resolved
  };
  for (const Case& c : cases) EXPECT_EQ(IMUdpSocket::Name2Inet(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(IMUdpSocket, SendToWithoutAddressUsesRemoteAddress) {
  testing_support::UdpResponder r;
  ASSERT_TRUE(r.Start("127.0.0.1"));
  IMUdpSocket s;
  ASSERT_EQ(s.Create(0, "127.0.0.1"), 1);

  // No remote address yet: nothing goes out.
  EXPECT_LT(s.SendTo("x", 1, static_cast<const sockaddr*>(nullptr)), 0);

  sockaddr_in first = plat::net::MakeAddr(kLoopback, 1);
  // SetRemoteAddr returns the address it replaces: first the empty one with port 0, then the one
  // with port 1.
  EXPECT_EQ(s.SetRemoteAddr(first).sin_port, 0);
  EXPECT_EQ(s.SetRemoteAddr(r.Endpoint()).sin_port, first.sin_port);
  EXPECT_EQ(s.GetRemoteAddr().sin_port, r.Endpoint().sin_port);
  EXPECT_EQ(s.SendTo("hi", 2, static_cast<const sockaddr*>(nullptr)), 2);
  // A return of 2 only means the system took the datagram, so wait until the responder has counted
  // it before reading entry 0.
  ASSERT_TRUE(testing_support::WaitFor([&] { return r.ReceivedCount() == 1; }));
  EXPECT_EQ(r.Received()[0].data, "hi");
  EXPECT_EQ(ntohs(r.Received()[0].from.sin_port), BoundPort(s));
}

TEST(IMUdpSocket, DestroyClearsEverythingAndConnectNeedsASocket) {
  IMUdpSocket s;
  s.SetRemoteAddr(plat::net::MakeAddr(kLoopback, 9));
  EXPECT_EQ(s.Destroy(), 0);  // closed: only the addresses are cleared
  EXPECT_EQ(s.GetRemoteAddr().sin_port, 0);
  sockaddr_in to = plat::net::MakeAddr(kLoopback, 9);
  EXPECT_EQ(s.Connect(reinterpret_cast<sockaddr*>(&to), sizeof to), -1);

  ASSERT_EQ(s.Create(0, "127.0.0.1"), 1);
  // Connecting a UDP socket only records the peer and sends nothing, so it succeeds whether or not
  // anything listens on port 9.
  EXPECT_EQ(s.Connect(reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  s.SetRemoteAddr(to);
  EXPECT_EQ(s.Destroy(), 0);
  EXPECT_EQ(s.GetSocket(), 0u);
  EXPECT_EQ(s.GetLocalAddr().sin_addr.s_addr, 0u);
  EXPECT_EQ(s.GetRemoteAddr().sin_port, 0);
}

TEST(IMUdpSocket, DestroyFromAnotherThreadEndsAPendingReceive) {
  IMUdpSocket s;
  ASSERT_EQ(s.Create(0, "127.0.0.1"), 1);
  std::atomic<bool> done{false};
  std::atomic<int> result{0};
  std::thread receiver([&] {
    char buf[64];
    // The result is stored before done is set, so whoever sees done also sees the final result.
    result = s.RecvFrom(buf, sizeof buf, nullptr);
    done = true;
  });
  // Gives the receiver time to enter RecvFrom; done still being false then shows that the call is
  // waiting.
  testing_support::PumpFor(30);
  ASSERT_FALSE(done.load());
  s.Destroy();
  EXPECT_TRUE(testing_support::WaitFor([&] { return done.load(); }, 1000));
  receiver.join();
  EXPECT_LT(result.load(), 0);
}

TEST(IMUdpSocket, LocalAddressOfThisHost) {
  unsigned long a = IMUdpSocket::GetLocal_in_addr();
  char name[256];
  ASSERT_EQ(plat::net::gethostname(name, sizeof name), 0);
  unsigned long expected = plat::net::ResolveHost(name);
  // The expected value comes from the same host name lookup, so the test also holds on a machine
  // whose own name does not resolve: INADDR_NONE there corresponds to 0 here.
  EXPECT_EQ(a, expected == INADDR_NONE ? 0 : expected);
}

}  // namespace
