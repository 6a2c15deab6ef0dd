#include "avengine/session/RelayPort.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avengine/session/Connection.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSocketTable.h"
#include "avengine/session/tests/P2PPump.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "testing/common/WaitFor.h"
#include "testing/stunrelay/RelayServerDouble.h"

namespace {

using mevo::Candidate;
using mevo::Connection;
using mevo::Port;
using mevo::RelayPort;
using mevo::StunMessage;
using mevo::talk_base::SocketAddress;
using stunrelay::RelayAnswer;
using testing_support::WaitFor;

constexpr uint32_t kLoop = 0x7F000001;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A transport stand-in: records ready candidates and answers binding
// requests from unknown addresses with a connection and a response, as the
// relay transport will.
struct Owner : mevo::PortOwner, mevo::ConnectionOwner {
  explicit Owner(bool offerer) : session(42, nullptr, 1, offerer, nullptr, nullptr, nullptr) {}
  mevo::P2PSession session;
  std::vector<std::string> ready;
  std::vector<std::unique_ptr<Connection>> made;
  std::string data;
  void OnCandidateReady(Port*, Candidate* c) override { ready.push_back(c->address().ToString()); }
  mevo::P2PSession* Session() override { return &session; }
  void OnReceiveUnknownAddress(Port* port, const SocketAddress& address, StunMessage* m,
                               const std::string& remoteUsername) override {
    std::unique_ptr<StunMessage> request(m);
    Candidate c;
    c.set_address(address);
    c.set_protocol("relayudp");
    c.set_username(remoteUsername);
    if (Connection* conn = port->CreateConnection(c, mevo::kOriginOtherPort)) {
      conn->set_owner(this);
      made.emplace_back(conn);
    }
    port->SendBindingResponse(request.get(), address);
  }
  void OnConnectionCreated(Connection*) override {}
  void DestroyConnection(Connection*) override {}
  void OnConnectionStateChange(Port*, Connection*) override {}
  void OnConnectionData(Connection*, const char* d, size_t n) override { data.append(d, n); }
};

// Every transmission an entry hands to its socket.
struct Sends : mevo::sigslot::has_slots {
  std::vector<std::string> packets;
  void OnSend(const void* d, unsigned n, mevo::StunRequest*) {
    packets.emplace_back(static_cast<const char*>(d), n);
  }
};

Candidate RelayCandidate(const SocketAddress& address, const std::string& username = "") {
  Candidate c;
  c.set_address(address);
  c.set_protocol("relayudp");
  c.set_username(username);
  return c;
}

const std::string kFragment = "abcdefghijklmnop";

class RelayPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relay.Start("127.0.0.1")); }
  std::unique_ptr<RelayPort> MakePort(Owner& o) {
    auto p = std::make_unique<RelayPort>(&queue, &sockets, &network, &o, SocketAddress(kLoop, 0), kFragment,
                                         "ABCDEFGHIJKLMNOP", "");
    p->AddServerAddress(SocketAddress(kLoop, relay.Port()), mevo::kRelayProtoUdp);
    p->entries()[0]->requests().SignalSendPacket.connect(&sends, &Sends::OnSend);
    return p;
  }
  // Runs due timers on the test clock until `until`; before each move every
  // transmission has reached the double and every reply a port.
  void RunUntil(uint32_t until) {
    while (true) {
      p2p_test::DrainDue(queue);
      ASSERT_TRUE(WaitFor([&] {
        while (p2p_test::PumpSocket(sockets, 500)) ++received;
        return relay.Allocates().size() == sends.packets.size() && relay.ReplyCount() == received;
      }, 5000));
      const DWORD delay = queue.DelayToNext();
      if (delay == INFINITE || plat::TickCount() + delay > until) break;
      plat::TestClock::Advance(delay);
    }
    plat::TestClock::SetTick(until);
    p2p_test::DrainDue(queue);
  }
  std::vector<uint32_t> Ticks() {
    std::vector<uint32_t> out;
    for (const auto& a : relay.Allocates()) out.push_back(a.tick - kStart);
    return out;
  }

  static constexpr uint32_t kStart = 100000;
  plat::ScopedTestClock clock{kStart};
  stunrelay::RelayServerDouble relay;
  mevo::P2PMessageQueue queue;
  mevo::P2PSocketTable sockets;
  mevo::Network network{"lo", kLoop, 0};
  Owner offerer{true};
  Owner answerer{false};
  Sends sends;
  size_t received = 0;
};

TEST_F(RelayPortTest, AllocateIsTheseFortyEightBytes) {
  auto port = MakePort(offerer);
  port->PrepareAddress();
  p2p_test::DrainDue(queue);
  ASSERT_EQ(sends.packets.size(), 1u);
  const std::string& a = sends.packets[0];
  ASSERT_EQ(a.size(), 48u);
  const std::string id = a.substr(4, 16);
  EXPECT_EQ(a, Bytes({0x00, 0x03, 0x00, 0x1C}) + id + Bytes({0x00, 0x0F, 0x00, 0x04, 0x72, 0xC6, 0x4B, 0xC6}) +
                   Bytes({0x00, 0x06, 0x00, 0x10}) + kFragment);
}

TEST_F(RelayPortTest, AnswerersPortNeverAllocates) {
  auto port = MakePort(answerer);
  port->PrepareAddress();
  RunUntil(kStart + 10000);
  EXPECT_TRUE(sends.packets.empty());
  EXPECT_TRUE(relay.Allocates().empty());
  EXPECT_FALSE(port->ready());
}

TEST_F(RelayPortTest, SilentServerGetsTenAttemptsOfFiveThenSilence) {
  relay.SetAnswer(RelayAnswer::kSilent);
  auto port = MakePort(offerer);
  port->PrepareAddress();
  RunUntil(kStart + 10 * 3200 + 60000);
  std::vector<uint32_t> expected;
  for (uint32_t attempt = 0; attempt < 10; ++attempt)
    for (uint32_t t : {0, 200, 400, 800, 1600}) expected.push_back(attempt * 3200 + t);
  EXPECT_EQ(Ticks(), expected);
  EXPECT_EQ(port->entries()[0]->failures(), 10u);
  EXPECT_TRUE(port->candidates().empty());
  // Each attempt went out from a fresh socket bound like the first.
  const auto seen = relay.Allocates();
  EXPECT_NE(seen.front().fromPort, seen.back().fromPort);
  EXPECT_GE(port->entries()[0]->socket(), 0);
}

TEST_F(RelayPortTest, AllocatedAddressBecomesTheOneCandidateOnce) {
  auto port = MakePort(offerer);
  port->PrepareAddress();
  RunUntil(kStart + 5000);
  ASSERT_EQ(relay.Allocates().size(), 1u);
  const uint16_t r = relay.RelayedPortFor(relay.Allocates()[0].fromPort);
  ASSERT_EQ(port->candidates().size(), 1u);
  EXPECT_EQ(port->candidates()[0].address(), SocketAddress(kLoop, r));
  EXPECT_EQ(port->candidates()[0].protocol(), "relayudp");
  EXPECT_EQ(offerer.ready, std::vector<std::string>{SocketAddress(kLoop, r).ToString()});
  EXPECT_TRUE(port->ready());
  EXPECT_TRUE(port->entries()[0]->connected());
}

TEST_F(RelayPortTest, WrongAnswersEndOrRetryAsTheyShould) {
  struct Case {
    RelayAnswer answer;
    uint32_t runMs;
    std::vector<uint32_t> ticks;
  } cases[] = {
      // Taken for a peer's datagram: the request times out, the next begins.
      {RelayAnswer::kCookieNotFirst, 3300, {0, 200, 400, 800, 1600, 3200}},
      // Ends the request with nothing and no retry.
      {RelayAnswer::kNoMapped, 700000, {0}},
      // Within 50 s: the next Allocate ten minutes on.
      {RelayAnswer::kError, 650000, {0, 600000}},
  };
  for (const auto& c : cases) {
    relay.Stop();
    ASSERT_TRUE(relay.Start("127.0.0.1"));
    relay.SetAnswer(c.answer);
    plat::TestClock::SetTick(kStart);
    sends.packets.clear();
    received = 0;
    {
      auto port = MakePort(offerer);
      port->PrepareAddress();
      RunUntil(kStart + c.runMs);
      EXPECT_EQ(Ticks(), c.ticks) << static_cast<int>(c.answer);
      EXPECT_TRUE(port->candidates().empty());
      EXPECT_TRUE(offerer.ready.empty());
    }
    p2p_test::DrainDue(queue);
  }
}

TEST_F(RelayPortTest, PayloadDestinationsChooseOrMakeEntries) {
  relay.SetAnswer(RelayAnswer::kSilent);
  auto port = MakePort(offerer);
  const SocketAddress x(kLoop, 40001), y(kLoop, 40002), z(kLoop, 40003);
  EXPECT_EQ(port->SendTo("\x03x", 2, x, true), 2);
  ASSERT_EQ(port->entries().size(), 1u);
  EXPECT_EQ(port->entries()[0]->destination(), x);
  EXPECT_EQ(port->SendTo("\x03y", 2, y, true), 2);
  ASSERT_EQ(port->entries().size(), 2u);
  EXPECT_EQ(port->entries()[1]->destination(), y);
  EXPECT_NE(port->entries()[1]->socket(), port->entries()[0]->socket());
  // The second entry allocates from its own socket.
  Sends second;
  port->entries()[1]->requests().SignalSendPacket.connect(&second, &Sends::OnSend);
  p2p_test::DrainDue(queue);
  ASSERT_EQ(second.packets.size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return relay.Allocates().size() == 1; }, 5000));
  EXPECT_EQ(relay.Allocates()[0].fromPort, [&] {
    sockaddr_in a{};
    int len = sizeof a;
    plat::net::getsockname(static_cast<plat::net::SOCKET>(port->entries()[1]->socket()),
                           reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }());
  // A STUN message to an address no entry carries: −1, nothing sent.
  EXPECT_EQ(port->SendTo("\x00\x01", 2, z, false), -1);
  EXPECT_EQ(port->entries().size(), 2u);
  EXPECT_EQ(port->LastError(), 0);
}

TEST_F(RelayPortTest, SecondEntrysAnswerReachesTheFirstAndItsRequestTimesOut) {
  auto port = MakePort(offerer);
  Sends second;
  port->SendTo("\x03x", 2, SocketAddress(kLoop, 40001), true);
  port->SendTo("\x03y", 2, SocketAddress(kLoop, 40002), true);
  port->entries()[1]->requests().SignalSendPacket.connect(&second, &Sends::OnSend);
  port->entries()[1]->requests().SignalSendPacket.connect(&sends, &Sends::OnSend);
  RunUntil(kStart + 3300);
  // The double answered every transmission; the first entry did not know
  // the id, so the second entry's request ran out and it tried again.
  EXPECT_EQ(Ticks(), (std::vector<uint32_t>{0, 200, 400, 800, 1600, 3200}));
  EXPECT_EQ(relay.ReplyCount(), 6u);
  EXPECT_EQ(second.packets.size(), 6u);
  EXPECT_EQ(port->entries()[1]->failures(), 1u);
  EXPECT_FALSE(port->entries()[1]->connected());
  EXPECT_TRUE(port->candidates().empty());
}

TEST_F(RelayPortTest, ConnectionsAreOnlyForRelayedCandidatesAndTheLatestIsKept) {
  auto port = MakePort(answerer);
  Candidate udp = RelayCandidate(SocketAddress(kLoop, 5000));
  udp.set_protocol("udp");
  EXPECT_EQ(port->CreateConnection(udp, mevo::kOriginOtherPort), nullptr);
  Candidate own = RelayCandidate(SocketAddress(kLoop, 5000));
  own.set_type(mevo::RELAY_PORT_TYPE);
  EXPECT_EQ(port->CreateConnection(own, mevo::kOriginOtherPort), nullptr);
  std::unique_ptr<Connection> first(port->CreateConnection(RelayCandidate(SocketAddress(kLoop, 5000)), 1));
  std::unique_ptr<Connection> second(port->CreateConnection(RelayCandidate(SocketAddress(kLoop, 5000)), 1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(port->FindConnection(SocketAddress(kLoop, 5000)), second.get());
  first.reset();
  EXPECT_EQ(port->FindConnection(SocketAddress(kLoop, 5000)), second.get());
}

}  // namespace
