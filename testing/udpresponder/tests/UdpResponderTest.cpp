/*
 * Exercises the responder over real loopback sockets, with Client as the other end. A datagram
 * sent by Client is recorded by the responder's thread, and the answer comes back to Read, which
 * waits with a time-out. Where no answer is due, a test uses a short time-out and, if needed,
 * waits for the recorded count.
 */
#include "testing/udpresponder/UdpResponder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/common/WaitFor.h"

namespace net = plat::net;
using testing_support::ReceivedDatagram;
using testing_support::UdpResponder;

namespace {

// A client socket on 127.0.0.1 that sends to the responder and reads its answers.
struct Client {
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, 0);
  uint16_t port = 0;
  Client() {
    // Port 0 lets the system choose; getsockname then tells which port a test should expect as the
    // source.
    sockaddr_in a = net::MakeAddr(htonl(INADDR_LOOPBACK), 0);
    net::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    net::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Client() { net::closesocket(s); }
  void Send(const UdpResponder& r, const std::string& data) {
    sockaddr_in to = r.Endpoint();
    net::sendto(s, data.data(), int(data.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The next answer, or "<none>" after the time-out.
  std::string Read(DWORD ms = 2000) {
    if (net::WaitReadable(s, ms) != 1) return "<none>";
    char buf[256];
    int n = net::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr);
    return n < 0 ? "<error>" : std::string(buf, n);
  }
};

TEST(UdpResponder, RecordsSourceAndAnswersFromQueueInOrder) {
  UdpResponder r;
  ASSERT_TRUE(r.Start());
  EXPECT_NE(r.Port(), 0);
  EXPECT_EQ(r.Address(), htonl(INADDR_LOOPBACK));
  r.QueueReply("one");
  // The explicit length keeps the NUL inside the text; a plain literal would end at "t".
  r.QueueReply(std::string("t\0o", 3));

  Client c;
  c.Send(r, std::string("IMD\0", 4));
  EXPECT_EQ(c.Read(), "one");
  c.Send(r, "b");
  EXPECT_EQ(c.Read(), std::string("t\0o", 3));
  c.Send(r, "c");  // queue is empty: recorded, not answered
  // With no answer to wait for, the test polls the count until the receive thread has stored the
  // third datagram.
  ASSERT_TRUE(testing_support::WaitFor([&] { return r.ReceivedCount() == 3; }));
  EXPECT_EQ(c.Read(50), "<none>");

  auto got = r.Received();
  EXPECT_EQ(got[0].data, std::string("IMD\0", 4));
  EXPECT_EQ(got[2].data, "c");
  EXPECT_EQ(got[0].from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(got[0].from.sin_port), c.port);
}

TEST(UdpResponder, HandlerAnswersWithAnyNumberOfReplies) {
  UdpResponder r;
  r.SetHandler([](const ReceivedDatagram& d) -> std::vector<std::string> {
    if (d.data == "quiet") return {};
    return {d.data + "1", d.data + "2"};
  });
  ASSERT_TRUE(r.Start());
  Client c;
  // "quiet" yields an empty list, so the first answer read must belong to "x".
  c.Send(r, "quiet");
  c.Send(r, "x");
  EXPECT_EQ(c.Read(), "x1");
  EXPECT_EQ(c.Read(), "x2");
  EXPECT_EQ(c.Read(50), "<none>");
}

TEST(UdpResponder, BindsGivenLoopbackAddressAndPortOnly) {
  UdpResponder first;
  ASSERT_TRUE(first.Start("127.0.0.7", 0));
  EXPECT_EQ(first.Address(), htonl(0x7F000007));
  // The same port on another loopback address, as servers on a fixed port need.
  UdpResponder second;
  ASSERT_TRUE(second.Start("127.0.0.8", first.Port()));
  EXPECT_EQ(second.Port(), first.Port());
  // Already running; a taken port; not a loopback address; not an address.
  EXPECT_FALSE(second.Start("127.0.0.9", 0));
  UdpResponder clash, outside, garbage;
  EXPECT_FALSE(clash.Start("127.0.0.7", first.Port()));
  EXPECT_FALSE(outside.Start("10.0.0.1", 0));
  EXPECT_FALSE(garbage.Start("nonsense", 0));
}

TEST(UdpResponder, StopEndsAnsweringButKeepsTheRecord) {
  UdpResponder r;
  ASSERT_TRUE(r.Start());
  // The handler is set while the thread already runs; Run looks it up anew for each datagram.
  r.SetHandler([](const ReceivedDatagram&) { return std::vector<std::string>{"ok"}; });
  Client c;
  c.Send(r, "a");
  EXPECT_EQ(c.Read(), "ok");
  // Stop zeroes the endpoint, so the old address is saved to send to the closed port afterwards.
  sockaddr_in was = r.Endpoint();
  r.Stop();
  EXPECT_FALSE(r.Running());
  EXPECT_EQ(r.Port(), 0);
  net::sendto(c.s, "b", 1, 0, reinterpret_cast<sockaddr*>(&was), sizeof was);
  EXPECT_EQ(c.Read(50), "<none>");
  // Still 1: "a" was kept across Stop and "b" was not recorded.
  EXPECT_EQ(r.ReceivedCount(), 1u);
  r.Stop();  // twice is harmless
  // It can start again.
  ASSERT_TRUE(r.Start());
}

TEST(UdpResponder, SendsUnsolicitedDatagrams) {
  UdpResponder r;
  ASSERT_TRUE(r.Start());
  Client c;
  // sendto returns the number of bytes sent, 5 for "hello".
  EXPECT_EQ(r.SendTo(net::MakeAddr(htonl(INADDR_LOOPBACK), c.port), "hello"), 5);
  EXPECT_EQ(c.Read(), "hello");
}

}  // namespace
