/*
 * Drives RelayPort against a relay double on the loopback address. The first fixture runs on a
 * test clock: requests and retransmissions are timed messages in a queue, RunUntil jumps from one
 * due time to the next, and tests compare the ticks at which the double saw Allocates with a
 * schedule. The second fixture runs on the real clock and sends media between an offerer's and an
 * answerer's port through the address the relay allotted. The ports of a fixture share one queue
 * and one socket table, which must outlive them, and connections must be destroyed before the port
 * that made them.
 */
#include "avengine/session/RelayPort.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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
  // The offerer flag given to the session separates the two roles: a port whose Owner was built
  // with false sends no Allocate from PrepareAddress.
  explicit Owner(bool offerer) : session(42, nullptr, 1, offerer, nullptr, nullptr, nullptr) {}
  mevo::P2PSession session;
  std::vector<std::string> ready;
  std::vector<std::unique_ptr<Connection>> made;
  std::string data;
  void OnCandidateReady(Port*, Candidate* c) override { ready.push_back(c->address().ToString()); }
  mevo::P2PSession* Session() override { return &session; }
  void OnReceiveUnknownAddress(Port* port, const SocketAddress& address, StunMessage* m,
                               const std::string& remoteUsername) override {
    // Takes over the message, so that it is freed on return, after the response has been built
    // from it.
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
  // Builds a port with one server address but does not start it; the caller does that with
  // PrepareAddress or SendTo. Adding the server address creates the first entry, so the recorder
  // can be connected before anything has gone out.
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
    // The test clock stands still while packets really travel, so a reply is handled at the tick
    // of the request that caused it, however slow the machine. A failed ASSERT here returns from
    // this helper only, and the test body goes on to its own checks.
    while (true) {
      p2p_test::DrainDue(queue);
      ASSERT_TRUE(WaitFor([&] {
        while (p2p_test::PumpSocket(sockets, 500)) ++received;
        // Both pairs must agree before time moves: Allocates the double saw against those sent,
        // and replies the double gave against packets received. With a silent server the second
        // pair stays 0 and 0.
        return relay.Allocates().size() == sends.packets.size() && relay.ReplyCount() == received;
      }, 5000));
      // Jumps straight to the next due time: at tick 100000 with a retransmission due in 200 ms
      // the clock goes to 100200. An empty queue gives INFINITE, which is tested first because
      // adding it to a 32-bit tick would wrap.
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
  // Replies taken from the sockets so far. It is compared with the double's own count, so the two
  // must start again from zero together.
  size_t received = 0;
};

// The header is 20 bytes: type 0x0003, length 0x001C and the 16-byte id. The length counts the two
// attributes, 4 + 4 for 0x000F and 4 + 16 for 0x0006, which gives 28, and 20 + 28 is the 48
// checked below.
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
  // Ten attempts of 3200 ms end at 32000 ms; the extra 60 s would show an eleventh that followed
  // within a minute.
  RunUntil(kStart + 10 * 3200 + 60000);
  std::vector<uint32_t> expected;
  // Each attempt sends at 0, 200, 400, 800 and 1600 ms and is given up at 3200 ms, when the next
  // begins. The fifty ticks run from 0 to 9 * 3200 + 1600 = 30400.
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
  // One Allocate in five seconds shows that the answer ended the request before the retransmission
  // due at 200 ms.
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
  // For each answer, how long to run and the ticks at which Allocates must be seen. 3300 ms
  // reaches just into the second attempt at 3200, and the two long runs go past the ten minutes
  // after which a refused request is made again.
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
    // The double begins each case with no recorded Allocates, and the clock and the test's own
    // counters go back with it. RunUntil would otherwise wait for totals that cannot agree.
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
    // The port is gone by now; messages still due are worked off here, so that they do not run in
    // the next case.
    p2p_test::DrainDue(queue);
  }
}

TEST_F(RelayPortTest, PayloadDestinationsChooseOrMakeEntries) {
  relay.SetAnswer(RelayAnswer::kSilent);
  auto port = MakePort(offerer);
  const SocketAddress x(kLoop, 40001), y(kLoop, 40002), z(kLoop, 40003);
  // SendTo reports the payload size although no Allocate has been answered. The first payload
  // gives its destination to the existing entry; a second destination needs an entry of its own.
  EXPECT_EQ(port->SendTo("\x03x", 2, x, true), 2);
  ASSERT_EQ(port->entries().size(), 1u);
  EXPECT_EQ(port->entries()[0]->destination(), x);
  EXPECT_EQ(port->SendTo("\x03y", 2, y, true), 2);
  ASSERT_EQ(port->entries().size(), 2u);
  EXPECT_EQ(port->entries()[1]->destination(), y);
  EXPECT_NE(port->entries()[1]->socket(), port->entries()[0]->socket());
  // The second entry allocates from its own socket.
  Sends second;
  // Connecting after SendTo is early enough, because the Allocate leaves only when the queue is
  // drained.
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
  // The shared recorder is needed as well, because RunUntil waits until the double has seen as
  // many Allocates as `sends` holds.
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

// A candidate is refused when its protocol is udp, and also when its type is RELAY_PORT_TYPE. For
// one address the port's lookup holds a single connection, the latest, while the earlier one stays
// alive with its holder.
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
  // Destroying the replaced connection must not remove the address from the lookup, where the
  // newer one now stands.
  first.reset();
  EXPECT_EQ(port->FindConnection(SocketAddress(kLoop, 5000)), second.get());
}

}  // namespace

namespace {

// Two relay ports in one process talking through the double on the real
// clock: the offerer's allocates, the answerer's reaches it through R.
class RelayEndToEnd : public ::testing::Test {
 protected:
  struct Arrival {
    std::string data;
    std::chrono::steady_clock::time_point at;
  };
  // Brings up the path in the order it depends on: the offerer's Allocate yields R, the answerer
  // makes a connection to R, and its ping reaches the offerer as a request from an unknown
  // address. Owner makes the return connection and responds, and that response turns `conn`
  // writable. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(relay.Start("127.0.0.1"));
    for (auto* o : {&offerer, &answerer}) {
      auto p = std::make_unique<RelayPort>(&queue, &sockets, &network, o, SocketAddress(kLoop, 0),
                                           o == &offerer ? "OFFERERFRAGMENT1" : "ANSWERERFRAGMNT2", "passwordpassword",
                                           "");
      p->AddServerAddress(SocketAddress(kLoop, relay.Port()), mevo::kRelayProtoUdp);
      (o == &offerer ? off : ans) = std::move(p);
    }
    off->PrepareAddress();
    ans->PrepareAddress();
    ASSERT_TRUE(WaitFor([&] {
      Pump();
      return !off->candidates().empty();
    }, 5000));
    r = off->candidates()[0].address();
    conn.reset(ans->CreateConnection(RelayCandidate(r, off->username_fragment()), mevo::kOriginOtherPort));
    ASSERT_NE(conn, nullptr);
    conn->set_owner(&answerer);
    conn->SendPing(GetTickCount());
    ASSERT_TRUE(WaitFor([&] {
      Pump();
      return conn->write_state() == Connection::WRITE_WRITABLE;
    }, 5000));
    ASSERT_EQ(offerer.made.size(), 1u);
    back = offerer.made[0].get();
  }
  void TearDown() override {
    // Connections before their ports.
    conn.reset();
    // The offerer is declared before the ports and so is destroyed after them; without this line
    // its connections would outlive their port.
    offerer.made.clear();
  }
  // The worker's routing: STUN to the port, media to the session.
  void Pump(int32_t waitUs = 1000) {
    for (;;) {
      mevo::P2PInPacket packet;
      Port* owner = nullptr;
      const int n = sockets.Receive(packet, owner, waitUs);
      if (n <= 0 || !owner) break;
      // Media starts with a byte of 2 to 127. The STUN types used here start with 0x00 or 0x01,
      // and bytes from 0x80 up are negative as signed char and go to the port too.
      if (static_cast<signed char>(packet.Data()[0]) >= 2) {
        media[owner].push_back({std::string(packet.Data(), static_cast<size_t>(n)), std::chrono::steady_clock::now()});
      } else {
        owner->OnPacket(packet.Data(), static_cast<size_t>(n),
                        SocketAddress(ntohl(packet.FromAddress()), ntohs(packet.FromPort())));
      }
    }
    p2p_test::DrainDue(queue);
  }
  // Fifteen bytes with the sequence number at offsets 3 and 4, high byte first: 500 is 0x01F4 and
  // gives 0x01, 0xF4. Different numbers give different payloads, so a datagram can be found again
  // by its content.
  static std::string Media(uint16_t seq) {
    return Bytes({0x02, 0, 0, seq >> 8, seq & 0xFF, 9, 8, 7, 6, 5, 4, 0x03, 0x02, 0xAB, 0xCD});
  }

  stunrelay::RelayServerDouble relay;
  mevo::P2PMessageQueue queue;
  mevo::P2PSocketTable sockets;
  mevo::Network network{"lo", kLoop, 0};
  Owner offerer{true};
  Owner answerer{false};
  std::unique_ptr<RelayPort> off, ans;
  std::unique_ptr<Connection> conn;
  Connection* back = nullptr;
  SocketAddress r;
  std::map<Port*, std::vector<Arrival>> media;
};

TEST_F(RelayEndToEnd, AnswererReachesTheOffererThroughItsRelayedAddress) {
  EXPECT_EQ(off->candidates().size(), 1u);
  EXPECT_EQ(r.port(), relay.RelayedPortFor(relay.Allocates()[0].fromPort));
  // The offerer answered the check at the double's peer address P, not at R.
  EXPECT_EQ(back->remote_candidate().address().ip(), kLoop);
  EXPECT_NE(back->remote_candidate().address().port(), r.port());
  EXPECT_TRUE(ans->candidates().empty());

  const std::string up = Media(1), down = Bytes({0x03, 0x00, 0x01, 0xFF, 0x00, 0x7F});
  EXPECT_EQ(conn->Send(up.data(), up.size()), static_cast<int>(up.size()));
  EXPECT_EQ(back->Send(down.data(), down.size()), static_cast<int>(down.size()));
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return media[off.get()].size() == 1 && media[ans.get()].size() == 1;
  }, 5000));
  EXPECT_EQ(media[off.get()][0].data, up);
  EXPECT_EQ(media[ans.get()][0].data, down);
}

TEST_F(RelayEndToEnd, WhatArrivesIsWhatTheDoubleForwardedUnderLoss) {
  stunrelay::RelayImpairments imp;
  imp.loss = 0.2;
  imp.seed = 7;
  relay.SetImpairments(imp);
  const size_t before = relay.Records().size();
  for (uint16_t seq = 0; seq < 200; ++seq) {
    const std::string m = Media(seq);
    conn->Send(m.data(), m.size());
  }
  ASSERT_TRUE(WaitFor([&] { return relay.Records().size() == before + 200; }, 5000));
  std::vector<std::string> forwarded;
  size_t dropped = 0;
  for (size_t i = before; i < relay.Records().size(); ++i) {
    const auto rec = relay.Records()[i];
    if (rec.fate == stunrelay::RelayFate::kDropped)
      ++dropped;
    else
      forwarded.push_back(rec.payload);
  }
  // A loss of 0.2 over 200 datagrams means about 40; the wide bounds only show that some were
  // dropped and most were not.
  EXPECT_GT(dropped, 10u);
  EXPECT_LT(dropped, 80u);
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return media[off.get()].size() >= forwarded.size();
  }, 5000));
  std::vector<std::string> arrived;
  for (const auto& a : media[off.get()]) arrived.push_back(a.data);
  EXPECT_EQ(arrived, forwarded);
}

TEST_F(RelayEndToEnd, HeldDatagramsArriveLateAfterLaterOnesAndDuplicatesTwice) {
  stunrelay::RelayImpairments imp;
  imp.holdFraction = 0.5;
  // Held long against the 10 ms spacing, so that a busy machine stalling the
  // sender for a while cannot make a later datagram overtake a held one late.
  imp.holdMs = 150;
  imp.seed = 3;
  relay.SetImpairments(imp);
  const size_t before = relay.Records().size();
  for (uint16_t seq = 0; seq < 20; ++seq) {
    const std::string m = Media(seq);
    back->Send(m.data(), m.size());
    // One datagram every 10 ms; the receive waits fill the gap.
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < next) Pump(1000);
  }
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return media[ans.get()].size() == 20;
  }, 5000));
  const auto records = relay.Records();
  size_t held = 0;
  for (size_t i = before; i < records.size(); ++i) {
    const auto& rec = records[i];
    ASSERT_TRUE(rec.media);
    size_t pos = 0;
    while (media[ans.get()][pos].data != rec.payload) ++pos;
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(media[ans.get()][pos].at - rec.at);
    if (rec.fate == stunrelay::RelayFate::kHeld) {
      ++held;
      EXPECT_GE(late.count(), 150) << rec.sequence;
      // Released, not kept for good and not sent twice: it arrived once.
      EXPECT_EQ(std::count_if(media[ans.get()].begin(), media[ans.get()].end(),
                              [&](const Arrival& a) { return a.data == rec.payload; }),
                1)
          << rec.sequence;
      // The next datagram, sent 10 ms later, was not held back this long.
      if (rec.sequence < 19 && records[i + 1].fate != stunrelay::RelayFate::kHeld) {
        // A datagram sent 10 ms after a held one and passed straight on arrives about 140 ms
        // before it, so its position is lower. Sequence 19 is the last and has no successor to
        // look at.
        size_t nextPos = 0;
        while (media[ans.get()][nextPos].data != records[i + 1].payload) ++nextPos;
        EXPECT_LT(nextPos, pos) << rec.sequence;
      }
    }
  }
  EXPECT_GT(held, 3u);

  // Starts from default settings so that the hold no longer applies. Media goes the other way now,
  // to the offerer, whose list is still empty, so a size of 2 counts the copies of this one
  // datagram.
  imp = stunrelay::RelayImpairments();
  imp.duplicate = 1.0;
  relay.SetImpairments(imp);
  const std::string m = Media(500);
  conn->Send(m.data(), m.size());
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    return media[off.get()].size() == 2;
  }, 5000));
  EXPECT_EQ(media[off.get()][0].data, m);
  EXPECT_EQ(media[off.get()][1].data, m);
}

}  // namespace
