/*
 * Checks the relay double first by asking it for Allocate replies without a socket, then by
 * sending real datagrams over loopback, and last by running stunrelayd as a child process. The
 * forwarding tests share one path: a socket sends an Allocate and so becomes the allocator, a
 * second socket sends to the relayed port r, and the allocator receives that from another port p,
 * to which it can answer. The Allocate has to come first, since r exists only after it. Expected
 * bytes are put together here by hand, so they do not depend on the relay's own code.
 */
#include "testing/stunrelay/RelayServerDouble.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/common/WaitFor.h"
#include "testing/stunrelay/RelayDaemon.h"

namespace {

using stunrelay::RelayAnswer;
using stunrelay::RelayServerDouble;
using testing_support::WaitFor;

// Takes ints so that zero bytes and values above 0x7F can be listed plainly. A string made from a
// bare literal would end at its first zero byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Both are exactly 16 characters: the size of a transaction id, and the 0x0010 that Allocate gives
// as the length of its last attribute.
const std::string kId = "ABCDEFGHIJKLMNOP";
const std::string kFragment = "abcdefghijklmnop";

// The engine's 48-byte Allocate, written out by hand.
std::string Allocate(const std::string& id = kId) {
  // The header is 4 bytes and the id 16, then come 8 for the cookie attribute and 20 for the last
  // one, 48 in all. The length field counts only what follows the first 20 bytes: 28, or 0x1C.
  return Bytes({0x00, 0x03, 0x00, 0x1C}) + id + Bytes({0x00, 0x0F, 0x00, 0x04, 0x72, 0xC6, 0x4B, 0xC6}) +
         Bytes({0x00, 0x06, 0x00, 0x10}) + kFragment;
}

struct Sock {
  int fd = -1;
  uint16_t port = 0;
  Sock() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The bind left the port at 0, so the kernel chose one. It is read back here and kept in host
    // order, as RelayedPortFor takes it.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Sock() { ::close(fd); }
  void SendTo(uint16_t to, const std::string& data) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(to);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // One datagram within the bound, with its source port; empty on time-out.
  std::string Receive(uint16_t* from = nullptr, int timeoutMs = 5000) const {
    pollfd p{fd, POLLIN, 0};
    // poll sets the bound, since recvfrom alone would block without end. A time-out and a poll
    // error both give an empty string, and so does an empty datagram.
    if (::poll(&p, 1, timeoutMs) != 1) return std::string();
    char buf[2048];
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (from) *from = ntohs(a.sin_port);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
  }
};

std::string Cookie() { return Bytes({0x00, 0x0F, 0x00, 0x04, 0x72, 0xC6, 0x4B, 0xC6}); }
// The port goes high byte first: 0x1234 becomes 0x12 0x34, so swapped bytes would show. The length
// 8 covers the zero, the family, the port and the address.
std::string Mapped(uint16_t port) {
  return Bytes({0x00, 0x01, 0x00, 0x08, 0x00, 0x01, port >> 8, port & 0xFF, 127, 0, 0, 1});
}

TEST(RelayServerDouble, AnswersEachSwitchWithTheseBytes) {
  RelayServerDouble relay;
  const uint32_t ip = htonl(INADDR_LOOPBACK);
  // 500 stands here as the plain number 0x01F4. The length 0x10 is 4 bytes up to the number's end
  // plus the 12 letters of the text.
  const std::string error = Bytes({0x00, 0x09, 0x00, 0x10, 0x00, 0x00, 0x01, 0xF4}) + "SERVER ERROR";
  // The length fields follow from the attributes: 20 (0x14) for cookie and address, 8 for the
  // cookie alone, 28 (0x1C) for the cookie and the 20-byte error.
  struct Case {
    RelayAnswer answer;
    std::string expected;
  } cases[] = {
      {RelayAnswer::kAllocated, Bytes({0x01, 0x03, 0x00, 0x14}) + kId + Cookie() + Mapped(0x1234)},
      {RelayAnswer::kCookieNotFirst, Bytes({0x01, 0x03, 0x00, 0x14}) + kId + Mapped(0x1234) + Cookie()},
      {RelayAnswer::kNoMapped, Bytes({0x01, 0x03, 0x00, 0x08}) + kId + Cookie()},
      {RelayAnswer::kError, Bytes({0x01, 0x13, 0x00, 0x1C}) + kId + Cookie() + error},
      {RelayAnswer::kSilent, ""},
  };
  for (const auto& c : cases) {
    relay.SetAnswer(c.answer);
    EXPECT_EQ(relay.AllocateReply(Allocate(), ip, 0x1234), c.expected) << static_cast<int>(c.answer);
  }
  // The loop ended on kSilent. Without this reset the empty replies below would come from the
  // switch and prove nothing about the datagrams.
  relay.SetAnswer(RelayAnswer::kAllocated);
  // Not an Allocate: no cookie at 24, a binding request, a short datagram.
  std::string noCookie = Allocate();
  // Offset 24 is the 20-byte header plus the attribute's own 4, so only the first byte of the
  // cookie's value is spoiled.
  noCookie[24] = 0;
  EXPECT_EQ(relay.AllocateReply(noCookie, ip, 1), "");
  std::string binding = Allocate();
  binding[1] = 0x01;
  EXPECT_EQ(relay.AllocateReply(binding, ip, 1), "");
  // The cookie ends at byte 28, so 27 bytes cut off its last one.
  EXPECT_EQ(relay.AllocateReply(Allocate().substr(0, 27), ip, 1), "");
}

TEST(RelayServerDouble, AllocatesOnceAndForwardsBothWays) {
  RelayServerDouble relay;
  ASSERT_TRUE(relay.Start());
  Sock a, s;
  a.SendTo(relay.Port(), Allocate());
  uint16_t from = 0;
  const std::string reply = a.Receive(&from);
  // 20 bytes of header, 8 of cookie and 12 of MAPPED-ADDRESS.
  ASSERT_EQ(reply.size(), 40u);
  EXPECT_EQ(from, relay.Port());
  const uint16_t r = relay.RelayedPortFor(a.port);
  ASSERT_NE(r, 0);
  EXPECT_EQ(reply, Bytes({0x01, 0x03, 0x00, 0x14}) + kId + Cookie() + Mapped(r));
  // A new id from the same socket: the same relayed address.
  a.SendTo(relay.Port(), Allocate("QRSTUVWXYZ012345"));
  // Skips the 20-byte header, whose id differs this time, and the 8-byte cookie.
  EXPECT_EQ(a.Receive().substr(28), Mapped(r));
  // Both requests are recorded, although the second made no new relayed address.
  EXPECT_EQ(relay.Allocates().size(), 2u);

  // S -> R arrives at A from P; A -> P arrives at S from R; bytes untouched.
  const std::string toA = Bytes({0x03, 0x00, 0xFF, 0x10});
  s.SendTo(r, toA);
  uint16_t p = 0;
  EXPECT_EQ(a.Receive(&p), toA);
  ASSERT_NE(p, 0);
  EXPECT_NE(p, r);
  // Starts like a Binding Request and holds zeros and a high byte, so it arrives whole only if the
  // relay neither interprets nor cuts it.
  const std::string toS = Bytes({0x00, 0x01, 0x00, 0x00, 0x80});
  a.SendTo(p, toS);
  EXPECT_EQ(s.Receive(&from), toS);
  EXPECT_EQ(from, r);
  // A stranger speaking to P is not forwarded.
  Sock stranger;
  stranger.SendTo(p, "x");
  s.SendTo(r, "y");
  EXPECT_EQ(a.Receive(), "y");
  const auto records = relay.Records();
  // The three are toA, toS and "y". The stranger's "x" leaves no record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].direction, stunrelay::RelayDirection::kToAllocator);
  EXPECT_EQ(records[1].direction, stunrelay::RelayDirection::kFromAllocator);
}

TEST(RelayServerDouble, RecordsMediaFieldsAndFates) {
  RelayServerDouble relay;
  ASSERT_TRUE(relay.Start());
  stunrelay::RelayImpairments imp;
  // A probability of 1 takes chance out of the test, whatever the seed.
  imp.duplicate = 1.0;
  relay.SetImpairments(imp);
  Sock a, s;
  a.SendTo(relay.Port(), Allocate());
  // One reply is read although duplication is already on. If Allocate replies were doubled too,
  // the next Receive would get the copy instead of the media.
  ASSERT_FALSE(a.Receive().empty());
  const uint16_t r = relay.RelayedPortFor(a.port);
  // kind 2, sequence 0x0102, fragment 5 with the key flag, count 7.
  const std::string media = Bytes({0x02, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0x0B, 0x07, 0xEE});
  s.SendTo(r, media);
  EXPECT_EQ(a.Receive(), media);
  EXPECT_EQ(a.Receive(), media);
  const auto rec = relay.Records();
  // Two deliveries make one record, and its fate tells that there was a copy.
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].fate, stunrelay::RelayFate::kDuplicated);
  EXPECT_TRUE(rec[0].media);
  EXPECT_EQ(rec[0].kind, 2);
  EXPECT_EQ(rec[0].sequence, 0x0102);
  // The byte 0x0B is 5 shifted left by one, with the key flag in the lowest bit.
  EXPECT_EQ(rec[0].fragment, 5);
  EXPECT_EQ(rec[0].fragmentCount, 7);

  imp.duplicate = 0;
  imp.loss = 1.0;
  relay.SetImpairments(imp);
  s.SendTo(r, media);
  // A dropped datagram arrives nowhere, so the test waits for its record instead.
  ASSERT_TRUE(WaitFor([&] { return relay.Records().size() == 2; }, 5000));
  EXPECT_EQ(relay.Records()[1].fate, stunrelay::RelayFate::kDropped);
  // The drop is already recorded, so a short wait for silence is enough here.
  EXPECT_EQ(a.Receive(nullptr, 100), "");
}

TEST(RelayServerDouble, RefusesAddressesBeyondLoopback) {
  RelayServerDouble relay;
  EXPECT_FALSE(relay.Start("0.0.0.0"));
  EXPECT_FALSE(relay.Start("10.0.0.1"));
}

TEST(RelayDaemon, AnswersAndForwardsThenEndsOnSigterm) {
  stunrelay::RelayDaemon daemon;
  // Port 0 lets the daemon take a free port. The idle limit also ends the child if the test stops
  // before Terminate.
  ASSERT_TRUE(daemon.Start(STUNRELAYD, {"127.0.0.1", "0", "--relay", "--idle", "30"}));
  Sock a, s;
  a.SendTo(daemon.Port(), Allocate());
  const std::string reply = a.Receive();
  ASSERT_EQ(reply.size(), 40u);
  EXPECT_EQ(reply.substr(0, 28), Bytes({0x01, 0x03, 0x00, 0x14}) + kId + Cookie());
  // The relay lives in another process, so the port is read from the reply: 28 bytes, then 4 of
  // attribute header, the zero and the family, gives offset 34. The casts keep bytes above 0x7F
  // from turning negative: 0x9C 0x40 gives 40000.
  const uint16_t r = static_cast<uint16_t>(static_cast<unsigned char>(reply[34]) << 8 |
                                           static_cast<unsigned char>(reply[35]));
  EXPECT_EQ(reply.substr(28), Mapped(r));
  s.SendTo(r, "\x02" "payload");
  uint16_t p = 0;
  EXPECT_EQ(a.Receive(&p), "\x02" "payload");
  // The literal is split because b, a and c are hex digits and would otherwise be read as part of
  // the \x03 escape.
  a.SendTo(p, "\x03" "back");
  uint16_t from = 0;
  EXPECT_EQ(s.Receive(&from), "\x03" "back");
  EXPECT_EQ(from, r);
  daemon.Terminate();
  // A bound, not a speed: the sanitizer build's daemon takes its time to end.
  EXPECT_TRUE(daemon.WaitExit(15000));
}

TEST(RelayDaemon, LeftAloneEndsAfterItsIdleTime) {
  stunrelay::RelayDaemon daemon;
  // No datagram is sent, so the idle second has to count from the start. The wait of 10 seconds is
  // only an upper bound.
  ASSERT_TRUE(daemon.Start(STUNRELAYD, {"127.0.0.1", "0", "--relay", "--idle", "1"}));
  EXPECT_TRUE(daemon.WaitExit(10000));
}

}  // namespace
