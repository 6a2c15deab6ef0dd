// The relay double against raw sockets, with datagrams built by hand.
#include "testing/relayserver/RelayServerDouble.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

using relayserver::Bytes;

// Version 1, sender, peer, session, seq, command, 1, 0; then the tail.
Bytes Head(uint8_t sender, uint8_t peer, uint8_t session, uint16_t seq, uint8_t command, const Bytes& tail = {}) {
  // The header is 20 bytes: sender, peer and session take four bytes each, big-endian, with only
  // the lowest one filled, so test ids must stay below 256. The sequence lands at bytes 14 and 15,
  // the command at 16, and the tail starts at 20.
  Bytes b = {0, 1, 0, 0, 0, sender, 0, 0, 0, peer, 0, 0, 0, session, uint8_t(seq >> 8), uint8_t(seq), command, 1, 0, 0};
  for (uint8_t x : tail) b.push_back(x);
  return b;
}

// One UDP socket playing a channel. It sends to the control port and the data port from the same
// local address, so acknowledgements, successes and forwarded data all arrive in one queue and
// have to be read off in order.
class Client {
 public:
  Client() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    // The port stays zero, so bind picks a free one and several clients can live side by side.
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Client() { ::close(m_fd); }
  void Send(const Bytes& b, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The next datagram, empty after `ms` without one.
  Bytes Recv(int ms = 2000) {
    pollfd p = {m_fd, POLLIN, 0};
    // A timeout and a poll error both come back as an empty result, which the tests read as
    // silence.
    if (::poll(&p, 1, ms) != 1) return {};
    uint8_t buffer[2048];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
  }

 private:
  int m_fd = -1;
};

class RelayDoubleTest : public ::testing::Test {
 protected:
  // Port 0 by default, so parallel runs do not compete for a port. A failed ASSERT here keeps the
  // test body from running.
  void SetUp() override { ASSERT_TRUE(relay.Start()); }
  // The tail of a success: the port, high byte first. Port 40000 (0x9C40) gives 0x9C, 0x40.
  Bytes DataPort() { return {uint8_t(relay.DataPort() >> 8), uint8_t(relay.DataPort())}; }
  relayserver::RelayServerDouble relay;
  Client a, b;  // uins 100 and 200, relay session 5
};

TEST_F(RelayDoubleTest, CreatesAreAcknowledgedAndSucceedWhenBothChannelsMet) {
  a.Send(Head(100, 200, 5, 2, 3), relay.Port());
  // The acknowledgement (command 2) repeats the create's sequence 2, with sender and peer swapped
  // as if the other side had sent it.
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 2, 2));
  EXPECT_TRUE(a.Recv(200).empty());  // alone: no success yet
  b.Send(Head(200, 100, 5, 2, 3), relay.Port());
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 2, 2));
  // The second create completes the pair, so both sides get success (command 5), with sequence 0.
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 0, 5, DataPort()));
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 0, 5, DataPort()));
  EXPECT_EQ(relay.PairedSessions(), 1u);
}

TEST_F(RelayDoubleTest, DataIsForwardedWithTheRelaysOwnSequenceAndAcknowledged) {
  a.Send(Head(100, 200, 5, 2, 3), relay.Port());
  b.Send(Head(200, 100, 5, 2, 3), relay.Port());
  // Reads off the acknowledgement and the success on each side; left in the queue, they would be
  // taken for the replies checked below.
  a.Recv(), a.Recv(), b.Recv(), b.Recv();
  // Keep-alives to the data port are answered (sequence 0: no acknowledgement).
  a.Send(Head(100, 200, 5, 0, 1), relay.DataPort());
  // Sending to the data port also tells the relay where this channel's data goes; until then it
  // holds a zero address for it.
  b.Send(Head(200, 100, 5, 0, 1), relay.DataPort());
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 0, 1));
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 0, 1));
  a.Send(Head(100, 200, 5, 3, 8, {'h', 'i'}), relay.DataPort());
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 3, 2));
  // The sender's 3 reaches the other side as 1 and its 4 as 2, while the acknowledgements keep the
  // sender's own numbers.
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 1, 8, {'h', 'i'}));
  a.Send(Head(100, 200, 5, 4, 8, {'!'}), relay.DataPort());
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 4, 2));
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 2, 8, {'!'}));
  EXPECT_EQ(relay.Forwarded(), 2u);
  // After a destroy nothing more goes to the one who left.
  b.Send(Head(200, 100, 5, 3, 4), relay.Port());
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 3, 2));
  b.Send(Head(200, 100, 5, 4, 8, {'x'}), relay.DataPort());
  b.Recv();  // its acknowledgement
  EXPECT_TRUE(a.Recv(200).empty());
}

TEST_F(RelayDoubleTest, RefusedCreateFailsAndBreakReachesBothChannels) {
  relay.SetRefuse(true);
  a.Send(Head(100, 200, 5, 2, 3), relay.Port());
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 2, 2));
  // A refused create is still acknowledged first; the fail then carries six zero bytes.
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 0, 6, Bytes(6, 0)));
  relay.SetRefuse(false);
  a.Send(Head(100, 200, 5, 2, 3), relay.Port());
  b.Send(Head(200, 100, 5, 2, 3), relay.Port());
  a.Recv(), a.Recv(), b.Recv(), b.Recv();
  relay.Break(5);
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 0, 7, {0, 0}));
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 0, 7, {0, 0}));
  // Short datagrams are ignored.
  a.Send(Bytes(19, 0), relay.Port());
  // 19 bytes is one short of the header.
  EXPECT_TRUE(a.Recv(200).empty());
}

// Sends `count` data datagrams from a to b through a paired session, payload
// the index (u16), and gathers what reaches b until nothing more comes.
std::vector<int> Through(relayserver::RelayServerDouble& relay, Client& a, Client& b, int count) {
  // Registers and pairs both channels, then makes their data addresses known, reading off each
  // reply so that only data is left to arrive at b.
  a.Send(Head(100, 200, 5, 2, 3), relay.Port());
  b.Send(Head(200, 100, 5, 2, 3), relay.Port());
  a.Recv(), a.Recv(), b.Recv(), b.Recv();
  a.Send(Head(100, 200, 5, 0, 1), relay.DataPort());
  b.Send(Head(200, 100, 5, 0, 1), relay.DataPort());
  a.Recv(), b.Recv();
  for (int i = 0; i < count; ++i)
    a.Send(Head(100, 200, 5, uint16_t(3 + i), 8, {uint8_t(i >> 8), uint8_t(i)}), relay.DataPort());
  std::vector<int> got;
  // The 300 ms of quiet that ends the loop must stay longer than the hold time in use (40 ms
  // below), or held datagrams would be missed.
  for (Bytes d = b.Recv(); !d.empty(); d = b.Recv(300)) {
    if (d.size() == 22 && d[16] == 8) got.push_back(d[20] << 8 | d[21]);
  }
  return got;
}

TEST_F(RelayDoubleTest, ImpairmentsDropHoldBackAndDoubleForwardedDataBySeed) {
  relay.SetImpairments({0.2, 0.2, 40, 0.2, 3});
  const std::vector<int> got = Through(relay, a, b, 300);
  // Held and doubled datagrams count once as forwarded, so the two fates add up to what was sent.
  // With a loss of 0.2, about 60 of 300 are expected to drop.
  EXPECT_EQ(relay.Dropped() + relay.Forwarded(), 300u);
  EXPECT_GT(relay.Dropped(), 20u);
  EXPECT_GT(relay.Held(), 20u);
  EXPECT_GT(relay.Duplicated(), 10u);
  EXPECT_EQ(got.size(), relay.Forwarded() + relay.Duplicated());
  // Held ones arrive after later ones.
  EXPECT_FALSE(std::is_sorted(got.begin(), got.end()));

  // The same seed gives every datagram the same fate.
  relayserver::RelayServerDouble again;
  ASSERT_TRUE(again.Start());
  again.SetImpairments({0.2, 0.2, 40, 0.2, 3});
  Client c, d;
  std::vector<int> second = Through(again, c, d, 300);
  std::vector<int> first = got;
  // Sorted, since arrival order depends on timing while the seed settles only which indexes arrive
  // and how often.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);
  EXPECT_EQ(again.Dropped(), relay.Dropped());
  EXPECT_EQ(again.Held(), relay.Held());
}

TEST_F(RelayDoubleTest, APauseDropsEverythingUntilItEnds) {
  a.Send(Head(100, 200, 5, 2, 3), relay.Port());
  b.Send(Head(200, 100, 5, 2, 3), relay.Port());
  a.Recv(), a.Recv(), b.Recv(), b.Recv();
  a.Send(Head(100, 200, 5, 0, 1), relay.DataPort());
  b.Send(Head(200, 100, 5, 0, 1), relay.DataPort());
  a.Recv(), b.Recv();
  relay.SetPaused(true);
  a.Send(Head(100, 200, 5, 3, 8, {'x'}), relay.DataPort());
  a.Send(Head(100, 200, 5, 0, 1), relay.DataPort());
  EXPECT_TRUE(a.Recv(200).empty());
  EXPECT_TRUE(b.Recv(50).empty());
  // The data datagram and the keep-alive both count.
  EXPECT_EQ(relay.PausedDrops(), 2u);
  relay.SetPaused(false);
  a.Send(Head(100, 200, 5, 4, 8, {'y'}), relay.DataPort());
  EXPECT_EQ(a.Recv(), Head(200, 100, 5, 4, 2));
  // Sequence 1 shows that the datagram lost in the pause used up no number, and that the
  // registration outlived the pause.
  EXPECT_EQ(b.Recv(), Head(100, 200, 5, 1, 8, {'y'}));
}

TEST(RelayDouble, ListensOnLoopbackOnly) {
  relayserver::RelayServerDouble relay;
  // With port 0 the refusal cannot come from a port already in use, so it is the address that is
  // turned down.
  EXPECT_FALSE(relay.Start(0, "0.0.0.0"));
}

}  // namespace
