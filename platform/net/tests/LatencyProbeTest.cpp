#include "platform/net/LatencyProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/Tick.h"

namespace {

using plat::net::ProbeWay;

TEST(LatencyProbeTest, TheEchoRequestIsFortyFourBytesWithAValidChecksum) {
  uint8_t request[plat::net::kEchoRequestSize];
  plat::net::BuildEchoRequest(request, 0x1234, 0, 0x04030201);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[5], 0x34);
  EXPECT_EQ(request[6], 0);
  EXPECT_EQ(request[7], 0);
  uint32_t stamp;
  std::memcpy(&stamp, request + 8, 4);
  EXPECT_EQ(stamp, 0x04030201u);
  for (size_t i = 12; i < sizeof request; ++i) EXPECT_EQ(request[i], 0) << i;
  // A correct checksum makes the sum over the whole message come out as 0.
  EXPECT_EQ(plat::net::InternetChecksum(request, sizeof request), 0);
  // By hand: 0x0800 + 0x1234 + 0x0000 + 0x0102 + 0x0304 (the stamp as stored) = 0x1E3A.
  EXPECT_EQ(request[2] << 8 | request[3], 0xFFFF - 0x1E3A);
}

TEST(LatencyProbeTest, AddressesResolveToDottedTextAndUnknownNamesStayAsTheyAre) {
  EXPECT_EQ(plat::net::ResolveDotted("127.0.0.9"), "127.0.0.9");
  EXPECT_EQ(plat::net::ResolveDotted("localhost"), "127.0.0.1");
  EXPECT_EQ(plat::net::ResolveDotted("no-such-host.invalid"), "no-such-host.invalid");
}

// The probes below are real, on loopback; the latency is read from the tick,
// so on a test clock that stands still an answer that belongs to the probe
// reads exactly "0", and each way of failing has a text of its own.
TEST(LatencyProbeTest, ARealProbeOfLoopbackIsAnsweredByWhicheverWayWorks) {
  plat::ScopedTestClock clock(0xFFFFFFF0u);
  auto probe = plat::net::MakeEchoProbe();
  ASSERT_TRUE(probe->Open());
  EXPECT_EQ(probe->Measure("127.0.0.1", 5100), "0")
      << "by way " << static_cast<int>(plat::net::EchoProbeWay(*probe));
  EXPECT_TRUE(probe->Sent());
}

TEST(LatencyProbeTest, TheTcpWayTimesAnAcceptedAndARefusedConnect) {
  plat::ScopedTestClock clock(1000);
  // A listener on a free port, and a port nobody listens on.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F009903);  // 127.0.153.3
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const uint16_t port = ntohs(a.sin_port);

  auto probe = plat::net::MakeEchoProbe(ProbeWay::Tcp);
  ASSERT_TRUE(probe->Open());
  EXPECT_EQ(plat::net::EchoProbeWay(*probe), ProbeWay::Tcp);
  for (const char* address : {"127.0.153.3", "127.0.153.4"}) {
    EXPECT_EQ(probe->Measure(address, port), "0") << address;
    EXPECT_TRUE(probe->Sent()) << address;
  }
  ::close(listener);
}

TEST(LatencyProbeTest, TheFactoryHandsOutTheTestsProbes) {
  struct Fixed : plat::net::LatencyProbe {
    bool Open() override { return true; }
    std::string Measure(const std::string&, uint16_t) override { return "42"; }
    bool Sent() const override { return true; }
  };
  plat::net::SetLatencyProbeFactory([] { return std::make_unique<Fixed>(); });
  EXPECT_EQ(plat::net::NewLatencyProbe()->Measure("127.0.0.1", 1), "42");
  plat::net::SetLatencyProbeFactory(nullptr);
  EXPECT_EQ(dynamic_cast<Fixed*>(plat::net::NewLatencyProbe().get()), nullptr);
}

}  // namespace
