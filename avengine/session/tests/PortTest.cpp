/*
 * Feeds STUN datagrams into a port and checks what it sends and reports, without a socket.
 * TestPort stores outgoing datagrams instead of sending them, RecordingOwner turns callbacks into
 * text lines, and Message assembles requests and replies from hex text. Parse calls
 * ParseStunPacket directly, while OnPacket goes on to route the result to the owner. The username
 * joins two 16-character fragments, the receiver's first in a request and last in a reply, and the
 * parsing tests turn on that order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avengine/session/Connection.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/Port.h"
#include "avengine/session/tests/StunHex.h"
#include "platform/core/Tick.h"

namespace {

using mevo::Candidate;
using mevo::Connection;
using mevo::Port;
using mevo::StunMessage;
using mevo::talk_base::SocketAddress;
using stun_test::Hex;
using stun_test::kId;
using stun_test::kIdHex;

// The transport and session side of a port, recording what it hears.
struct RecordingOwner : mevo::PortOwner, mevo::ConnectionOwner {
  std::vector<std::string> events;
  std::unique_ptr<StunMessage> lastRequest;
  void OnCandidateReady(Port*, Candidate* c) override {
    events.push_back("ready " + c->address().ToString());
    c->set_name("rtp");  // stamped in place
  }
  mevo::P2PSession* Session() override { return nullptr; }
  void OnReceiveUnknownAddress(Port*, const SocketAddress& a, StunMessage* m, const std::string& user) override {
    events.push_back("unknown " + a.ToString() + " user=" + user);
    // Takes ownership; a request still held from before is deleted.
    lastRequest.reset(m);
  }
  void OnConnectionCreated(Connection*) override {}
  void DestroyConnection(Connection*) override {}
  void OnConnectionStateChange(Port*, Connection* c) override {
    // Read state and write state as two digits without a separator: "state 01" is read 0, write 1.
    events.push_back("state " + std::to_string(c->read_state()) + std::to_string(c->write_state()));
  }
  void OnConnectionData(Connection*, const char*, size_t) override {}
};

struct Sent {
  std::string bytes;
  std::string to;
};

class TestPort : public Port {
 public:
  TestPort(mevo::Network* net, RecordingOwner* owner, mevo::P2PMessageQueue* queue)
      : Port(mevo::LOCAL_PORT_TYPE, net, owner, queue) {}
  void PrepareAddress() override {}
  Connection* CreateConnection(const Candidate&, int) override { return nullptr; }
  int SendTo(const void* data, size_t size, const SocketAddress& a, bool payload) override {
    // STUN traffic must go out marked as not being payload.
    EXPECT_FALSE(payload);
    sent.push_back({std::string(static_cast<const char*>(data), size), a.ToString()});
    return static_cast<int>(size);
  }
  int LastError() override { return 0; }
  std::vector<Sent> sent;
};

class TestConnection : public Connection {
 public:
  TestConnection(Port* port, const Candidate& remote) : Connection(port->queue(), port, 0, remote) {}
  int Send(const void*, size_t) override { return -1; }
  int LastError() override { return 0; }
};

std::string HexOf(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // unsigned char keeps the shift of a byte above 127 from giving a negative index.
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A STUN message of `type` with the id and, when `user` is given, a USERNAME.
std::string Message(const char* type, const std::string* user, const std::string& more = "") {
  std::string attrs = more;
  if (user) {
    char head[10];
    // Attribute type, then the length in bytes: a 12-byte user gives 0006000c. No padding is
    // added, so a user of 15 bytes makes a message that cannot be read.
    std::snprintf(head, sizeof head, "0006%04x", static_cast<unsigned>(user->size()));
    attrs = head + HexOf(*user) + attrs;
  }
  char len[5];
  // Measured after decoding, since the hex text may contain spaces and quoted characters. It
  // covers the attributes and leaves out the 20-byte header; a 32-byte user alone gives 4 + 32 =
  // 36, written 0024.
  std::snprintf(len, sizeof len, "%04x", static_cast<unsigned>(Hex(attrs).size()));
  return Hex(std::string(type) + len + kIdHex + attrs);
}

class PortTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The clock comes first so that the
  // port is created at tick 5000, and queue, network and owner come before the port that is given
  // their addresses.
  plat::ScopedTestClock clock{5000};
  mevo::P2PMessageQueue queue;
  mevo::Network network{"eth0 adapter", 0x7F000002, 0x7F0000FE};
  RecordingOwner owner;
  TestPort port{&network, &owner, &queue};
  const SocketAddress from{0x7F000001, 5000};
  std::string frag() const { return port.username_fragment(); }

  // Feeds a datagram through ParseStunPacket.
  bool Parse(const std::string& bytes, std::unique_ptr<StunMessage>& out, std::string& remote) {
    // The result and the message together tell three outcomes: false for not STUN, true with a
    // message for one to act on, and true with null for STUN that was answered or discarded.
    StunMessage* m = nullptr;
    const bool stun = port.ParseStunPacket(bytes.data(), bytes.size(), from, &m, &remote);
    out.reset(m);
    return stun;
  }
};

TEST_F(PortTest, FragmentAndPasswordAreRandomAndDistinct) {
  EXPECT_EQ(frag().size(), 16u);
  EXPECT_EQ(port.password().size(), 16u);
  EXPECT_NE(frag(), port.password());
  TestPort other(&network, &owner, &queue);
  EXPECT_NE(other.username_fragment(), frag());
}

TEST_F(PortTest, BindingRequestsByUsername) {
  std::unique_ptr<StunMessage> m;
  // Starts non-empty, so the first case shows that the remote part is cleared.
  std::string remote = "x";

  const std::string exact = frag();
  ASSERT_TRUE(Parse(Message("0001", &exact), m, remote));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(remote, "");
  EXPECT_TRUE(port.sent.empty());

  // This port's fragment first, then the sender's, which is what comes back as remote.
  const std::string checked = frag() + "PEERFRAGMENT0123";
  ASSERT_TRUE(Parse(Message("0001", &checked), m, remote));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(remote, "PEERFRAGMENT0123");

  // Not addressed to this port: 400 echoing the USERNAME, without padding.
  const std::string twelve = "abcdefghijkl";
  ASSERT_TRUE(Parse(Message("0001", &twelve), m, remote));
  EXPECT_EQ(m, nullptr);
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].to, "127.0.0.1:5000");
  // Length 0x23 is 35: 4 + 12 for USERNAME and 4 + 15 for ERROR-CODE, whose 15 bytes are the
  // 4-byte code 0x190 (400) and 11 characters of text.
  EXPECT_EQ(port.sent[0].bytes,
            Hex("0111 0023" + kIdHex + "0006 000c" + HexOf(twelve) + "0009 000f 00000190 \"BAD REQUEST\""));

  // No USERNAME at all: 400 without one.
  ASSERT_TRUE(Parse(Message("0001", nullptr), m, remote));
  EXPECT_EQ(m, nullptr);
  ASSERT_EQ(port.sent.size(), 2u);
  EXPECT_EQ(port.sent[1].bytes, Hex("0111 0013" + kIdHex + "0009 000f 00000190 \"BAD REQUEST\""));

  // 15 bytes cannot be read at all (USERNAME is a multiple of 4): not STUN, unanswered.
  const std::string fifteen = "abcdefghijklmno";
  EXPECT_FALSE(Parse(Message("0001", &fifteen), m, remote));
  EXPECT_EQ(port.sent.size(), 2u);
}

TEST_F(PortTest, BindingRepliesEndWithTheFragment) {
  std::unique_ptr<StunMessage> m;
  std::string remote;
  // In a reply the peer's fragment leads and this port's ends the name, the mirror of a request.
  const std::string mine = "PEERFRAGMENT0123" + frag();
  // ERROR-CODE with a bare code and no text: 0x1f4 is 500.
  const std::string errorCode = "0009 0004 000001f4";

  ASSERT_TRUE(Parse(Message("0101", &mine), m, remote));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(remote, "PEERFRAGMENT0123");

  ASSERT_TRUE(Parse(Message("0111", &mine, errorCode), m, remote));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetErrorCode()->error_code(), 500u);

  // Without ERROR-CODE, for another port, or of another type: discarded, still STUN.
  ASSERT_TRUE(Parse(Message("0111", &mine), m, remote));
  EXPECT_EQ(m, nullptr);
  // Request order; in a reply it ends with the peer's fragment and so belongs to another port.
  const std::string theirs = frag() + "PEERFRAGMENT0123";
  ASSERT_TRUE(Parse(Message("0101", &theirs), m, remote));
  EXPECT_EQ(m, nullptr);
  ASSERT_TRUE(Parse(Message("0103", &mine), m, remote));
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(port.sent.empty()) << "replies are never answered";
}

TEST_F(PortTest, DatagramIsStunOnlyWhenWhollyOneMessage) {
  std::unique_ptr<StunMessage> m;
  std::string remote;
  const std::string checked = frag() + "PEERFRAGMENT0123";
  // One extra byte is enough: the header's length no longer matches the size of the datagram.
  const std::string plusOne = Message("0001", &checked) + "x";
  EXPECT_FALSE(Parse(plusOne, m, remote));
  port.OnPacket(plusOne.data(), plusOne.size(), from);
  const std::string media = Hex("02 00 01 02 03");
  port.OnPacket(media.data(), media.size(), from);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_TRUE(owner.events.empty());
}

TEST_F(PortTest, OnPacketHandsRequestsFromUnknownAddressesToTheOwner) {
  const std::string checked = frag() + "PEERFRAGMENT0123";
  const std::string request = Message("0001", &checked);
  port.OnPacket(request.data(), request.size(), from);
  EXPECT_EQ(owner.events, (std::vector<std::string>{"unknown 127.0.0.1:5000 user=PEERFRAGMENT0123"}));
  ASSERT_NE(owner.lastRequest, nullptr);
  EXPECT_EQ(owner.lastRequest->transaction_id(), kId);

  const std::string mine = "PEERFRAGMENT0123" + frag();
  const std::string reply = Message("0101", &mine);
  port.OnPacket(reply.data(), reply.size(), from);
  EXPECT_EQ(owner.events.size(), 1u) << "a reply without its connection is dropped";
}

TEST_F(PortTest, BindingResponseEchoesUsernameThenMappedAddress) {
  const std::string user32 = frag() + "PEERFRAGMENT0123";
  std::unique_ptr<StunMessage> request;
  std::string remote;
  ASSERT_TRUE(Parse(Message("0001", &user32), request, remote));
  ASSERT_NE(request, nullptr);
  port.SendBindingResponse(request.get(), from);
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].bytes.size(), 68u);
  // 20 bytes of header, 4 + 32 of USERNAME and 4 + 8 of mapped address make 68; the length field
  // leaves out the header and holds 48, or 0x30. The address is family 1, port 0x1388 (5000) and
  // 127.0.0.1.
  EXPECT_EQ(port.sent[0].bytes, Hex("0101 0030" + kIdHex + "0006 0020" + HexOf(user32) + "0001 0008 0001 1388 7f000001"));
}

TEST_F(PortTest, BindingResponseMakesTheConnectionReadable) {
  Candidate remote;
  remote.set_address(from);
  TestConnection c(&port, remote);
  c.set_owner(&owner);
  // The connection is found through its remote address, which must equal the one the response is
  // sent to.
  port.AddConnection(&c);
  const std::string user32 = frag() + "PEERFRAGMENT0123";
  std::unique_ptr<StunMessage> request;
  std::string name;
  ASSERT_TRUE(Parse(Message("0001", &user32), request, name));
  // The request was parsed at 5000; the ping time of 5010 shows that it is taken when the response
  // is sent.
  plat::TestClock::Advance(10);
  port.SendBindingResponse(request.get(), from);
  EXPECT_EQ(c.read_state(), Connection::READ_READABLE);
  EXPECT_EQ(c.last_ping_received(), 5010u);
  plat::TestClock::Advance(10);
  port.SendBindingResponse(request.get(), from);
  EXPECT_EQ(c.last_ping_received(), 5020u);
  EXPECT_EQ(owner.events, (std::vector<std::string>{"state 01"})) << "told once, on the change";
}

TEST_F(PortTest, LocalCandidatesAreUniqueByAddressAndOnlyFinalOnesTold) {
  port.AddLocalCandidate(SocketAddress(0x7F000002, 4000), "udp", true);
  port.AddLocalCandidate(SocketAddress(0x7F000002, 4000), "udp", true);
  // Not final: kept in the list but not reported. The repeated address above is neither stored nor
  // reported again.
  port.AddLocalCandidate(SocketAddress(0x7F000002, 4001), "udp", false);
  ASSERT_EQ(port.candidates().size(), 2u);
  EXPECT_EQ(owner.events, (std::vector<std::string>{"ready 127.0.0.2:4000"}));
  const Candidate& c = port.candidates()[0];
  EXPECT_EQ(c.name(), "rtp") << "stamped in the port's own list";
  EXPECT_EQ(c.type(), "local");
  EXPECT_EQ(c.protocol(), "udp");
  EXPECT_EQ(c.username(), frag());
  EXPECT_EQ(c.password(), port.password());
  EXPECT_EQ(c.network_name(), "eth0 adapter");
}

TEST_F(PortTest, ForgettingAReplacedConnectionKeepsTheNewRoute) {
  Candidate remote;
  remote.set_address(from);
  auto first = std::make_unique<TestConnection>(&port, remote);
  TestConnection second(&port, remote);
  port.AddConnection(first.get());
  EXPECT_EQ(port.FindConnection(from), first.get());
  // Same remote address, so the second takes over the route while the first still lives.
  port.AddConnection(&second);
  queue.Post(first.get(), 3);
  queue.Post(&second, 3);
  // Destroying the first has to take its own messages out of the queue, yet leave the route alone,
  // since that now points to the second.
  first.reset();
  EXPECT_EQ(port.FindConnection(from), &second);
  EXPECT_EQ(queue.Size(), 1u) << "the destroyed one's messages are gone";
}

TEST(Candidate, EqualityLeavesOutPreferenceAndNetwork) {
  Candidate a;
  a.set_name("rtp");
  a.set_protocol("udp");
  a.set_address(SocketAddress(0x0A000001, 5));
  a.set_username("u");
  a.set_password("p");
  a.set_type("local");
  a.set_generation(7);
  Candidate b = a;
  b.set_preference(9);
  b.set_network_name("0");
  EXPECT_EQ(a, b);
  const std::vector<std::function<void(Candidate&)>> changes = {
      [](Candidate& c) { c.set_name(""); },      [](Candidate& c) { c.set_protocol("stunudp"); },
      [](Candidate& c) { c.set_username("v"); }, [](Candidate& c) { c.set_password("q"); },
      [](Candidate& c) { c.set_type("relay"); }, [](Candidate& c) { c.set_generation(8); },
      [](Candidate& c) { c.set_address(SocketAddress(0x0A000001, 6)); }};
  for (const auto& change : changes) {
    // A fresh copy for every change, so exactly one field differs; the last one changes just the
    // port number.
    Candidate c = a;
    change(c);
    EXPECT_NE(a, c);
  }
}

}  // namespace
