/*
 * Drives one connection through pings, replies, errors and time-outs on a test clock, with no
 * socket. The fixture's port records each packet the connection sends, and the tests feed
 * hand-built STUN bytes back through OnPacket. Ping sends and drains the queue, Advance moves the
 * clock and then drains, and CheckTimeouts has to be called explicitly to re-evaluate the states.
 * The limits are tested on both sides of their edge, so the exact tick values matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "avengine/session/Connection.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/Port.h"
#include "avengine/session/tests/P2PPump.h"
#include "platform/core/Tick.h"

namespace {

using mevo::Candidate;
using mevo::Connection;
using mevo::Port;
using mevo::ProxyConnection;
using mevo::StunMessage;
using mevo::talk_base::SocketAddress;

const std::string kLocalFrag = "LLLLLLLLLLLLLLLL";
const std::string kRemoteFrag = "RRRRRRRRRRRRRRRR";
const SocketAddress kPeer(0x7F000003, 4000);

struct Owner : mevo::PortOwner, mevo::ConnectionOwner {
  std::vector<std::string> data;
  int stateChanges = 0;
  void OnCandidateReady(Port*, Candidate*) override {}
  mevo::P2PSession* Session() override { return nullptr; }
  // The callee owns the message it is given, so even this stub has to delete it.
  void OnReceiveUnknownAddress(Port*, const SocketAddress&, StunMessage* m, const std::string&) override { delete m; }
  void OnConnectionCreated(Connection*) override {}
  void DestroyConnection(Connection*) override {}
  void OnConnectionStateChange(Port*, Connection*) override { ++stateChanges; }
  void OnConnectionData(Connection*, const char* d, size_t n) override { data.emplace_back(d, n); }
};

// A port that keeps what it sends.
class RecordingPort : public Port {
 public:
  RecordingPort(Owner* owner, mevo::P2PMessageQueue* queue) : Port(mevo::LOCAL_PORT_TYPE, nullptr, owner, queue) {
    set_username_fragment(kLocalFrag);
  }
  void PrepareAddress() override {}
  Connection* CreateConnection(const Candidate&, int) override { return nullptr; }
  int SendTo(const void* d, size_t n, const SocketAddress&, bool) override {
    // Failed sends are recorded too, so sent counts attempts and not successes.
    sent.emplace_back(static_cast<const char*>(d), n);
    return failSends ? -1 : static_cast<int>(n);
  }
  int LastError() override { return failSends ? -1 : 0; }
  std::vector<std::string> sent;
  bool failSends = false;
};

// Big-endian, as STUN numbers are sent. The braces build the string from characters, so zero bytes
// are kept.
std::string U16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)) + U16(static_cast<uint16_t>(v)); }

// Header and attributes as the STUN tables lay them out.
std::string Stun(uint16_t type, const std::string& id, const std::string& attrs) {
  // The length field counts the attributes alone, without the 20 header bytes.
  return U16(type) + U16(static_cast<uint16_t>(attrs.size())) + id + attrs;
}
std::string Username(const std::string& u) { return U16(0x0006) + U16(static_cast<uint16_t>(u.size())) + u; }
// The code goes out as a plain 32-bit number, 400 as 00 00 01 90, with no reason text after it.
std::string ErrorCode(uint32_t code) { return U16(0x0009) + U16(4) + U32(code); }

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() : clock(10000), port(&owner, &queue) {
    Candidate remote;
    remote.set_address(kPeer);
    remote.set_protocol("udp");
    remote.set_username(kRemoteFrag);
    conn = new ProxyConnection(&queue, &port, 0, remote);
    conn->set_owner(&owner);
    port.AddConnection(conn);
  }
  // The body runs before the members are destroyed, so the connection goes while its port, owner
  // and queue still exist.
  ~ConnectionTest() override { delete conn; }

  // Pings and transmits; the transaction id of the ping.
  std::string Ping() {
    conn->SendPing(plat::TickCount());
    // SendPing leaves the transmission to the queue; without draining it, port.sent would not yet
    // hold the ping.
    p2p_test::DrainDue(queue);
    const std::string& last = port.sent.back();
    EXPECT_EQ(last.substr(0, 2), U16(0x0001));
    // The fragment of the side being addressed comes first: remote then local for outgoing pings,
    // the other way round for pings from the peer.
    EXPECT_EQ(last.substr(20), Username(kRemoteFrag + kLocalFrag));
    // Bytes 4 to 19 of the header are the transaction id, which a reply must repeat to be matched.
    return last.substr(4, 16);
  }
  void Reply(const std::string& id) {
    const std::string r = Stun(0x0101, id, Username(kRemoteFrag + kLocalFrag));
    conn->OnPacket(r.data(), r.size());
  }
  void Advance(uint32_t ms) {
    // The clock moves first, so that timers falling due within the step fire in the same call.
    plat::TestClock::Advance(ms);
    p2p_test::DrainDue(queue);
  }

  plat::ScopedTestClock clock;
  mevo::P2PMessageQueue queue;
  Owner owner;
  RecordingPort port;
  Connection* conn = nullptr;
};

TEST_F(ConnectionTest, RoundTripSmoothsSamples) {
  EXPECT_EQ(conn->write_state(), Connection::WRITE_UNRELIABLE);
  EXPECT_EQ(conn->read_state(), Connection::READ_TIMEOUT);
  // Both samples are 200 ms. The expected values fit an average that keeps three quarters of the
  // old value, starting from 0: (3 × 0 + 200) / 4 = 50, then (3 × 50 + 200) / 4 = 87 in whole
  // milliseconds.
  for (uint32_t expected : {50u, 87u}) {
    const std::string id = Ping();
    Advance(200);
    Reply(id);
    EXPECT_EQ(conn->rtt(), expected);
  }
  EXPECT_EQ(conn->write_state(), Connection::WRITE_WRITABLE);
  EXPECT_EQ(conn->pings_unanswered(), 0u);
}

TEST_F(ConnectionTest, ReplyCountsOnlyWhileItsPingIsPending) {
  const std::string id = Ping();
  // One millisecond before the transaction ends, so the reply still counts.
  Advance(4999);
  Reply(id);
  EXPECT_EQ(conn->write_state(), Connection::WRITE_WRITABLE);

  const std::string late = Ping();
  Advance(5000);  // the transaction ends silently
  Reply(late);
  // The late reply neither clears the unanswered ping nor adds a round-trip sample; the single
  // sample is from the first ping.
  EXPECT_EQ(conn->pings_unanswered(), 1u);
  EXPECT_EQ(conn->rtt_samples(), 1u);
  // The ping went out once only.
  EXPECT_EQ(port.sent.size(), 2u);
}

TEST_F(ConnectionTest, UnansweredPingsDemoteWritableOnlyWithFivePending) {
  Reply(Ping());  // writable; a round trip of about 0 makes the estimate 100 ms
  // Each pass of the loop advances before it pings, so the first of the four goes out 1,000 ms
  // from now. Counted from that moment, the pings go at 0, 1,000, 2,000 and 3,000 ms, the first
  // check runs at 13,000 and the fifth ping follows at once.
  const uint32_t oldest = plat::TickCount() + 1000;
  // Four pings, the oldest long past 5,000 ms: still writable.
  for (int i = 0; i < 4; ++i) {
    Advance(1000);
    Ping();
  }
  Advance(10000);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->write_state(), Connection::WRITE_WRITABLE);
  // A fifth, older than the estimate: unreliable.
  Ping();
  Advance(101);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->write_state(), Connection::WRITE_UNRELIABLE);
  // Write time-out once the oldest is over 15,000 ms old.
  plat::TestClock::SetTick(oldest + 15000);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->write_state(), Connection::WRITE_UNRELIABLE);
  // The limit must be exceeded: an age of exactly 15,000 ms leaves the state alone, and 15,001
  // changes it.
  plat::TestClock::SetTick(oldest + 15001);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->write_state(), Connection::WRITE_TIMEOUT);
}

TEST_F(ConnectionTest, FrequentPingsBecomeUnreliableOnlyAfterFiveSeconds) {
  Reply(Ping());
  const uint32_t start = plat::TickCount();
  // The pings go out at 500, 1,000 and so on up to 5,000 ms after start. From the fifth pass on
  // there are five or more pending, so it is the age of the oldest, at most 4,500 ms here, that
  // keeps the connection writable.
  for (int i = 0; i < 10; ++i) {
    Advance(500);
    Ping();
    conn->CheckTimeouts(plat::TickCount());
    EXPECT_EQ(conn->write_state(), Connection::WRITE_WRITABLE) << i;
  }
  plat::TestClock::SetTick(start + 500 + 5000);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->write_state(), Connection::WRITE_WRITABLE);
  // The oldest ping was sent at start + 500, so this is the first tick at which it is more than
  // 5,000 ms old.
  plat::TestClock::SetTick(start + 500 + 5001);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->write_state(), Connection::WRITE_UNRELIABLE);
}

TEST_F(ConnectionTest, ErrorRepliesByCode) {
  struct Case {
    uint32_t code;
    bool withCode;
    Connection::WriteState after;
  } cases[] = {
      {401, true, Connection::WRITE_UNRELIABLE}, {420, true, Connection::WRITE_UNRELIABLE},
      {430, true, Connection::WRITE_UNRELIABLE}, {500, true, Connection::WRITE_UNRELIABLE},
      {400, true, Connection::WRITE_TIMEOUT},    {600, true, Connection::WRITE_TIMEOUT},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh start, because an earlier code may have left the connection timed
    // out.
    conn->set_write_state(Connection::WRITE_UNRELIABLE);
    const std::string id = Ping();
    const std::string r = Stun(0x0111, id, Username(kRemoteFrag + kLocalFrag) + ErrorCode(c.code));
    conn->OnPacket(r.data(), r.size());
    EXPECT_EQ(conn->write_state(), c.after) << c.code;
    // An error reply ends the transaction whichever state it leads to.
    EXPECT_FALSE(conn->requests().HasTransaction(id)) << c.code;
  }
}

TEST_F(ConnectionTest, PeerPingRevivesWriteTimedOutConnection) {
  conn->set_write_state(Connection::WRITE_TIMEOUT);
  const std::string id(16, 'p');
  // A ping from the peer names this side's fragment first.
  const std::string ping = Stun(0x0001, id, Username(kLocalFrag + kRemoteFrag));
  conn->OnPacket(ping.data(), ping.size());
  EXPECT_EQ(conn->read_state(), Connection::READ_READABLE);
  EXPECT_EQ(conn->write_state(), Connection::WRITE_UNRELIABLE);
  // The answer is the one packet sent: hearing a ping does not itself trigger a ping in return.
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].substr(0, 2), U16(0x0101));
  EXPECT_EQ(conn->last_ping_received(), plat::TickCount());

  // Readable lapses 30,000 ms after the last ping heard.
  plat::TestClock::Advance(29999);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->read_state(), Connection::READ_READABLE);
  // Here the limit is inclusive: readability ends at exactly 30,000 ms, while the write states
  // change one millisecond after theirs.
  plat::TestClock::Advance(1);
  conn->CheckTimeouts(plat::TickCount());
  EXPECT_EQ(conn->read_state(), Connection::READ_TIMEOUT);
}

TEST_F(ConnectionTest, PingWithAnotherPeerFragmentIsRefused) {
  // The local half of the username is right and the peer half is not, so the refusal has to come
  // from comparing the second fragment.
  const std::string ping = Stun(0x0001, std::string(16, 'q'), Username(kLocalFrag + "XXXXXXXXXXXXXXXX"));
  conn->OnPacket(ping.data(), ping.size());
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].substr(0, 2), U16(0x0111));
  EXPECT_NE(port.sent[0].find(U32(400)), std::string::npos);
  // A refused ping must not count as having heard the peer.
  EXPECT_EQ(conn->read_state(), Connection::READ_TIMEOUT);
}

TEST_F(ConnectionTest, FirstByteThreeIsDataEvenWhenItParsesAsStun) {
  // Starting from a write time-out shows that data, like a ping, brings the connection back to
  // unreliable.
  conn->set_write_state(Connection::WRITE_TIMEOUT);
  // Type 0x0301 would be a well-formed STUN header otherwise.
  const std::string d = Stun(0x0301, std::string(16, 'd'), "");
  conn->OnPacket(d.data(), d.size());
  ASSERT_EQ(owner.data.size(), 1u);
  EXPECT_EQ(owner.data[0], d);
  // The whole datagram counts, here a bare 20-byte header, since the bytes are passed on unparsed.
  EXPECT_EQ(conn->bytes_received(), 20u);
  EXPECT_EQ(conn->write_state(), Connection::WRITE_UNRELIABLE);
}

TEST_F(ConnectionTest, SendCountsBytesOrKeepsThePortsError) {
  EXPECT_EQ(conn->Send("abc", 3), 3);
  EXPECT_EQ(conn->bytes_sent(), 3u);
  EXPECT_EQ(conn->LastError(), 0);
  port.failSends = true;
  EXPECT_EQ(conn->Send("abc", 3), -1);
  // The failed send leaves the count at the 3 bytes of the first one.
  EXPECT_EQ(conn->bytes_sent(), 3u);
  EXPECT_EQ(conn->LastError(), -1);
}

}  // namespace
