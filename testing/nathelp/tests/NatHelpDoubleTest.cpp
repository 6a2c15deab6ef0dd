// The NAT-help double against a raw socket, commands and notices by hand.
#include "testing/nathelp/NatHelpDouble.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <utility>

#include "testing/common/WaitFor.h"

namespace {

using nathelp::Bytes;

// '3' '1' version command, own uin LE, peer uin LE, own session, peer session, status, 0x66.
Bytes Cmd(uint8_t version, uint8_t command, uint8_t own, uint8_t peer, uint8_t ownSession, uint8_t peerSession,
          uint8_t status) {
  // Each uin is a single byte followed by three zeros, so it must stay below 256. Cmd(1, 100, 100,
  // 200, 3, 12, 0) has 100 at offset 4, 200 at offset 8, then 3, 12, 0 and 0x66.
  return {0x33, 0x31, version, command, own, 0, 0, 0, peer, 0, 0, 0, ownSession, peerSession, status, 0x66};
}

// Pairs a running double with one raw socket that plays every client. Notices are collected on the
// double's thread, so both sides take `lock` before touching them.
class NatHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nat.Start());
    nat.SetSink([this](uint32_t to, const Bytes& body) {
      std::lock_guard<std::mutex> g(lock);
      notices.emplace_back(to, body);
    });
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port stays 0 here, so the kernel assigns one; the expected notices are built from the
    // value read back below.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    port = ntohs(local.sin_port);
  }
  void TearDown() override {
    // Stopped first, as this joins the thread whose sink writes to the fixture's members.
    nat.Stop();
    ::close(fd);
  }
  void Send(const Bytes& b) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(nat.Port());
    ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // Waits for at least `count` notices but takes all that have arrived, so a caller's size check
  // also catches a surplus one.
  std::vector<std::pair<uint32_t, Bytes>> Take(size_t count) {
    EXPECT_TRUE(testing_support::WaitFor([&] {
      std::lock_guard<std::mutex> g(lock);
      return notices.size() >= count;
    }));
    std::lock_guard<std::mutex> g(lock);
    auto out = std::move(notices);
    notices.clear();
    return out;
  }
  // uin BE, 0, address BE (127.0.0.1), port BE, session, code.
  Bytes Notice(uint8_t uin, uint16_t p, uint8_t session, uint8_t code) {
    // The port goes high byte first: 0x1F40 becomes 0x1F, 0x40.
    return {0, 0, 0, uin, 0, 0, 0, 0, 127, 0, 0, 1, uint8_t(p >> 8), uint8_t(p), session, code};
  }

  nathelp::NatHelpDouble nat;
  std::mutex lock;
  std::vector<std::pair<uint32_t, Bytes>> notices;
  int fd = -1;
  uint16_t port = 0;
};

TEST_F(NatHelpTest, GatesAreAnsweredToThePeerWithTheSendersAddress) {
  const struct {
    Bytes command;
    uint32_t to;
    Bytes notice;
  } cases[] = {
      {Cmd(1, 100, 100, 200, 3, 12, 0), 200, Notice(100, port, 12, 100)},
      {Cmd(1, 201, 200, 100, 12, 3, 0), 100, Notice(200, port, 3, 201)},
      {Cmd(1, 202, 100, 200, 3, 12, 1), 200, Notice(100, port, 12, 202)},
      {Cmd(5, 211, 100, 200, 3, 12, 1), 100, {0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 211}},
      {Cmd(5, 211, 100, 200, 3, 12, 0), 100, {0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 211}},
  };
  // One command at a time, so each notice is matched to its own case. No relay is set, which is
  // why both 211 cases return to the sender.
  for (const auto& c : cases) {
    Send(c.command);
    const auto got = Take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, c.to);
    EXPECT_EQ(got[0].second, c.notice);
  }
  EXPECT_EQ(nat.Commands().size(), 5u);
}

TEST_F(NatHelpTest, FailedGateStatusNamesTheRelayToBothSides) {
  nat.SetRelay(0x7F000005, 0x1F40);
  Send(Cmd(5, 211, 100, 200, 3, 12, 0));
  const auto got = Take(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 100u);
  EXPECT_EQ(got[0].second, (Bytes{0, 0, 0, 200, 0, 0, 0, 0, 127, 0, 0, 5, 0x1F, 0x40, 3, 210}));
  EXPECT_EQ(got[1].first, 200u);
  EXPECT_EQ(got[1].second, (Bytes{0, 0, 0, 100, 0, 0, 0, 0, 127, 0, 0, 5, 0x1F, 0x40, 12, 210}));
}

TEST_F(NatHelpTest, ReportedAddressSilenceAndMalformedCommands) {
  nat.SetReportedAddress(0x7F000009, 9);
  Send(Cmd(1, 100, 100, 200, 3, 12, 0));
  auto got = Take(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, (Bytes{0, 0, 0, 100, 0, 0, 0, 0, 127, 0, 0, 9, 0, 9, 12, 100}));
  nat.SetSilent(true);
  Send(Cmd(1, 100, 100, 200, 3, 12, 0));
  Bytes bad = Cmd(1, 100, 100, 200, 3, 12, 0);
  // Only the last byte differs from a valid command; the next datagram is one byte short instead.
  bad[15] = 0x67;
  Send(bad);
  Send(Bytes(15, 0x33));
  // The two are the answered command and the silenced one; neither malformed datagram may count.
  ASSERT_TRUE(testing_support::WaitFor([&] { return nat.Commands().size() == 2; }));
  // Leaves time for a wrongly recorded command or a late notice to show up before the final
  // checks.
  testing_support::PumpFor(100);
  EXPECT_EQ(nat.Commands().size(), 2u);
  std::lock_guard<std::mutex> g(lock);
  EXPECT_TRUE(notices.empty());
}

}  // namespace
