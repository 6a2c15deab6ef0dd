/*
 * Runs UDP and STUN ports over real loopback sockets and checks the candidates they offer, the
 * connections they create and how they ask a server for their address. One UDP test pumps the
 * sockets until two ports reach each other. StunPortTest puts the port on a test clock that moves
 * only when the server double and the port have seen everything sent so far, which makes
 * transmission times exact. The last test asks a real coturn process instead.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "avengine/session/Connection.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSocketTable.h"
#include "avengine/session/StunPort.h"
#include "avengine/session/UDPPort.h"
#include "avengine/session/tests/P2PPump.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"
#include "testing/stunrelay/Coturn.h"
#include "testing/stunrelay/StunServerDouble.h"

namespace {

using mevo::Candidate;
using mevo::Connection;
using mevo::Port;
using mevo::StunMessage;
using mevo::StunPort;
using mevo::UDPPort;
using mevo::talk_base::SocketAddress;
using testing_support::WaitFor;

constexpr uint32_t kLoop2 = 0x7F000002;
constexpr uint32_t kLoop3 = 0x7F000003;

// Logs ready candidates as type and address and otherwise takes no part: the tests delete their
// connections themselves. The message from an unknown address is handed over for good, so it has
// to be deleted here.
struct Owner : mevo::PortOwner, mevo::ConnectionOwner {
  std::vector<std::string> ready;
  void OnCandidateReady(Port* port, Candidate* c) override { ready.push_back(port->type() + " " + c->address().ToString()); }
  mevo::P2PSession* Session() override { return nullptr; }
  void OnReceiveUnknownAddress(Port*, const SocketAddress&, StunMessage* m, const std::string&) override { delete m; }
  void OnConnectionCreated(Connection*) override {}
  void DestroyConnection(Connection*) override {}
  void OnConnectionStateChange(Port*, Connection*) override {}
  void OnConnectionData(Connection*, const char*, size_t) override {}
};

// Counts what a STUN port hands to its socket.
struct SendCounter : mevo::sigslot::has_slots {
  int sends = 0;
  void OnSend(const void*, unsigned, mevo::StunRequest*) { ++sends; }
};

Candidate Remote(uint32_t ip, uint16_t port, const std::string& protocol, const std::string& username = "") {
  Candidate c;
  c.set_address(SocketAddress(ip, port));
  c.set_protocol(protocol);
  c.set_username(username);
  return c;
}

class PortTestBase : public ::testing::Test {
 protected:
  mevo::P2PMessageQueue queue;
  mevo::P2PSocketTable sockets;
  mevo::Network network{"lo", kLoop2, 0};
  Owner owner;
};

using UDPPortTest = PortTestBase;

TEST_F(UDPPortTest, OffersItsBoundAddressAndPairsUdpCandidatesOnce) {
  // Port 0 lets the system pick a free one, so the test can only check that the offered port is
  // not 0.
  UDPPort port(&queue, &network, &owner, SocketAddress(kLoop2, 0), &sockets);
  ASSERT_GE(port.socket(), 0);
  port.PrepareAddress();
  ASSERT_EQ(port.candidates().size(), 1u);
  EXPECT_EQ(port.candidates()[0].address().ip(), kLoop2);
  EXPECT_NE(port.candidates()[0].address().port(), 0);
  EXPECT_EQ(port.candidates()[0].type(), mevo::LOCAL_PORT_TYPE);

  EXPECT_EQ(port.CreateConnection(Remote(kLoop3, 5000, "relayudp"), mevo::kOriginOtherPort), nullptr);
  Connection* a = port.CreateConnection(Remote(kLoop3, 5000, "udp"), mevo::kOriginOtherPort);
  // Same address under another accepted protocol name: the existing connection comes back rather
  // than a second one. Deleting it also takes it out of the port's lookup.
  Connection* b = port.CreateConnection(Remote(kLoop3, 5000, "stunudp"), mevo::kOriginOtherPort);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  delete a;
  EXPECT_EQ(port.FindConnection(SocketAddress(kLoop3, 5000)), nullptr);
}

TEST_F(UDPPortTest, TwoPortsBecomeWritableAndReadableBothWays) {
  UDPPort a(&queue, &network, &owner, SocketAddress(kLoop2, 0), &sockets);
  UDPPort b(&queue, &network, &owner, SocketAddress(kLoop3, 0), &sockets);
  a.PrepareAddress();
  b.PrepareAddress();
  ASSERT_EQ(a.candidates().size(), 1u);
  ASSERT_EQ(b.candidates().size(), 1u);
  const SocketAddress addrA = a.candidates()[0].address();
  const SocketAddress addrB = b.candidates()[0].address();
  // Each side is given the other's username fragment along with its address. Both connections
  // exist before either pings, because Owner merely discards messages from unknown addresses. The
  // unique_ptrs are declared after the ports, so the connections are destroyed first.
  std::unique_ptr<Connection> ab(
      a.CreateConnection(Remote(addrB.ip(), addrB.port(), "udp", b.username_fragment()), mevo::kOriginOtherPort));
  std::unique_ptr<Connection> ba(
      b.CreateConnection(Remote(addrA.ip(), addrA.port(), "udp", a.username_fragment()), mevo::kOriginOtherPort));
  ab->set_owner(&owner);
  ba->set_owner(&owner);
  ab->SendPing(GetTickCount());
  ba->SendPing(GetTickCount());
  auto settled = [&] {
    p2p_test::PumpOnce(queue, sockets);
    return ab->write_state() == Connection::WRITE_WRITABLE && ba->write_state() == Connection::WRITE_WRITABLE &&
           ab->read_state() == Connection::READ_READABLE && ba->read_state() == Connection::READ_READABLE;
  };
  EXPECT_TRUE(WaitFor(settled, 5000));
  // Payload goes through as it is.
  EXPECT_EQ(ab->Send("\x02media", 6), 6);
}

TEST_F(UDPPortTest, SendOnAPortWithoutSocketFails) {
  UDPPort port(&queue, &network, &owner, SocketAddress(0x0A000001, 0), &sockets);  // not an address here
  EXPECT_LT(port.socket(), 0);
  port.PrepareAddress();
  EXPECT_TRUE(port.candidates().empty());
  // An unbound port offers nothing and reports no error by itself; the error appears only once a
  // send is tried.
  EXPECT_EQ(port.LastError(), 0);
  EXPECT_LT(port.SendTo("x", 1, SocketAddress(kLoop3, 9), true), 0);
  EXPECT_EQ(port.LastError(), -1);
}

// A STUN port against the double, on the test clock: every due timer is run
// and every transmission waited for at the double before the clock moves on,
// so the double's ticks are those of the port's schedule.
class StunPortTest : public PortTestBase {
 protected:
  void SetUp() override {
    // The server starts first, as the port needs its port number. The counter is connected before
    // a test calls PrepareAddress, so that the first transmission is counted too.
    ASSERT_TRUE(server.Start("127.0.0.1"));
    port = std::make_unique<StunPort>(&queue, &sockets, &network, &owner, SocketAddress(kLoop2, 0),
                                      SocketAddress(INADDR_LOOPBACK, server.Port()));
    port->requests().SignalSendPacket.connect(&counter, &SendCounter::OnSend);
  }
  // Runs the port until the clock reaches `until`.
  void RunUntil(uint32_t until) {
    while (true) {
      p2p_test::DrainDue(queue);
      // Every transmission has reached the double and every reply the port.
      ASSERT_TRUE(WaitFor([&] {
        while (p2p_test::PumpSocket(sockets, 500)) ++received;
        // Both directions must have settled: requests sent equal requests seen by the double, and
        // its replies equal those received. Moving the clock earlier could stamp a request still
        // in flight with a later tick.
        return server.RequestCount() == static_cast<size_t>(counter.sends) && server.ReplyCount() == received;
      }, 5000));
      const DWORD delay = queue.DelayToNext();
      // A timer due exactly at `until` still runs. With `until` at kStart + 28649, one due at
      // kStart + 28650 stays in the queue.
      if (delay == INFINITE || plat::TickCount() + delay > until) break;
      plat::TestClock::Advance(delay);
    }
    plat::TestClock::SetTick(until);
    p2p_test::DrainDue(queue);
  }
  std::vector<uint32_t> Ticks() {
    std::vector<uint32_t> out;
    for (const auto& r : server.Requests()) out.push_back(r.tick - kStart);
    return out;
  }

  static constexpr uint32_t kStart = 100000;
  plat::ScopedTestClock clock{kStart};
  stunrelay::StunServerDouble server;
  SendCounter counter;
  // Runs over the whole test like the double's own count, so it must not be reset between calls of
  // RunUntil.
  size_t received = 0;
  // Declared last, hence destroyed first, while the counter, server and clock are still there.
  std::unique_ptr<StunPort> port;
};

TEST_F(StunPortTest, AnswerToTheThirdTransmissionGivesOneCandidateAndEndsAsking) {
  server.SetAnswerTransmission(3);
  port->PrepareAddress();
  RunUntil(kStart + 60000);
  EXPECT_EQ(Ticks(), (std::vector<uint32_t>{0, 100, 300}));
  ASSERT_EQ(port->candidates().size(), 1u);
  const sockaddr_in self = [&] {
    sockaddr_in a{};
    int len = sizeof a;
    plat::net::getsockname(static_cast<plat::net::SOCKET>(port->socket()), reinterpret_cast<sockaddr*>(&a), &len);
    return a;
  }();
  // Nothing translates addresses on loopback, so the address the server saw is the port's own: the
  // bound IP with the port number that getsockname reports in network order.
  EXPECT_EQ(port->candidates()[0].address(), SocketAddress(kLoop2, ntohs(self.sin_port)));
  EXPECT_EQ(port->candidates()[0].type(), mevo::STUN_PORT_TYPE);
  EXPECT_EQ(owner.ready.size(), 1u);
}

TEST_F(StunPortTest, SilentServerIsAskedInBurstsOfNine) {
  server.SetAnswer(stunrelay::Answer::kSilent);
  port->PrepareAddress();
  // A request times out 9500 after its first send and the next begins 50 later, hence 9550.
  // Stopping at 28649 takes in the third burst, whose last send is at 19100 + 7900 = 27000, but
  // not a fourth at 28650.
  RunUntil(kStart + 3 * 9550 - 1);
  std::vector<uint32_t> expected;
  for (uint32_t burst = 0; burst < 3; ++burst)
    for (uint32_t t : {0, 100, 300, 700, 1500, 3100, 4700, 6300, 7900}) expected.push_back(burst * 9550 + t);
  EXPECT_EQ(Ticks(), expected);
  EXPECT_TRUE(port->candidates().empty());
}

TEST_F(StunPortTest, ErrorAnswerBringsTheNextRequestTenSecondsLater) {
  server.SetAnswer(stunrelay::Answer::kError500);
  port->PrepareAddress();
  RunUntil(kStart + 15000);
  // The error answers the first transmission, so the sends at 100 and 300 never happen; the one at
  // 10000 starts a new request.
  EXPECT_EQ(Ticks(), (std::vector<uint32_t>{0, 10000}));
  EXPECT_TRUE(port->candidates().empty());
}

TEST_F(StunPortTest, AnswersWithoutAFamilyOneAddressGiveNothingAndEndAsking) {
  for (stunrelay::Answer answer : {stunrelay::Answer::kNoMapped, stunrelay::Answer::kFamily2}) {
    server.SetAnswer(answer);
    const size_t before = server.RequestCount();
    // Each round asks anew through the same port. Exactly one more request means that the unusable
    // answer stopped retransmission and repetition alike.
    port->PrepareAddress();
    RunUntil(plat::TickCount() + 30000);
    EXPECT_EQ(server.RequestCount(), before + 1);
    EXPECT_TRUE(port->candidates().empty());
  }
}

TEST_F(StunPortTest, CreatesConnectionsLikeAUdpPort) {
  EXPECT_EQ(port->CreateConnection(Remote(kLoop3, 5000, "relayudp"), mevo::kOriginOtherPort), nullptr);
  Connection* a = port->CreateConnection(Remote(kLoop3, 5000, "udp"), mevo::kOriginOtherPort);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(port->CreateConnection(Remote(kLoop3, 5000, "udp"), mevo::kOriginOtherPort), a);
  delete a;
}

TEST(StunPortCoturn, LearnsItsAddressFromCoturn) {
  // scripts/install-deps installs it: a machine without it is not set up.
  ASSERT_TRUE(stunrelay::CoturnServer::Installed())
      << stunrelay::CoturnServer::kBinary << " is missing: install package coturn (scripts/install-deps)";
  // Kept outside the block so that it can be checked after the server object is gone. Signal 0
  // delivers nothing and only tests for the process; it would still succeed on a zombie, so its
  // failure shows that the child was reaped.
  pid_t pid = -1;
  {
    stunrelay::CoturnServer coturn;
    std::string error;
    ASSERT_TRUE(coturn.Start(&error)) << error;
    pid = coturn.Pid();
    mevo::P2PMessageQueue queue;
    mevo::P2PSocketTable sockets;
    mevo::Network network("lo", kLoop2, 0);
    Owner owner;
    StunPort port(&queue, &sockets, &network, &owner, SocketAddress(kLoop2, 0),
                  SocketAddress(INADDR_LOOPBACK, coturn.Port()));
    port.PrepareAddress();
    ASSERT_TRUE(WaitFor([&] {
      p2p_test::PumpOnce(queue, sockets);
      return !port.candidates().empty();
    }, 10000)) << coturn.Log();
    sockaddr_in self{};
    int len = sizeof self;
    plat::net::getsockname(static_cast<plat::net::SOCKET>(port.socket()), reinterpret_cast<sockaddr*>(&self), &len);
    EXPECT_EQ(port.candidates()[0].address(), SocketAddress(kLoop2, ntohs(self.sin_port)));
  }
  // The fixture reaped it: no such process any more.
  EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
