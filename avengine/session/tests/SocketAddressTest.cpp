/*
 * Checks SocketAddress as a value: its text forms, conversion to and from sockaddr_in, equality
 * and ordering. The ip is held in host order, and an address built from a name that was not
 * resolved has ip 0, in which case the host name takes part in comparisons.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "avengine/session/SocketAddress.h"

namespace {

using mevo::talk_base::SocketAddress;

TEST(SocketAddress, TextsAndResolution) {
  struct Case {
    const char* host;
    uint16_t port;
    bool useDns;
    uint32_t ip;
    const char* text;
  };
  const Case cases[] = {
      {"", 5, true, 0, ":5"},
      {"10.0.0.2", 5000, false, 0x0A000002, "10.0.0.2:5000"},
      {"127.0.0.1", 1, true, 0x7F000001, "127.0.0.1:1"},
      {"a.host.name", 9, false, 0, "a.host.name:9"},  // no lookup without use_dns
      {"255.255.255.255", 2, false, 0, "255.255.255.255:2"},  // counts as a name
      {"localhost", 3, true, 0x7F000001, "localhost:3"},  // from the hosts file
  };
  for (const Case& c : cases) {
    SocketAddress a(c.host, c.port, c.useDns);
    EXPECT_EQ(a.ip(), c.ip) << c.host;
    EXPECT_EQ(a.port(), c.port) << c.host;
    EXPECT_EQ(a.ToString(), c.text) << c.host;
    // Depends on the ip alone: a.host.name has a name but ip 0, and so counts as any.
    EXPECT_EQ(a.IsAny(), c.ip == 0) << c.host;
  }
  EXPECT_EQ(SocketAddress("", 5, true).IPAsString(), "");
  // The high byte comes first: C0, A8, 01 and 14 are 192, 168, 1 and 20.
  EXPECT_EQ(SocketAddress(0xC0A80114, 80).ToString(), "192.168.1.20:80");
  EXPECT_EQ(SocketAddress::IPToString(0xFFFFFFFF), "255.255.255.255");
}

TEST(SocketAddress, SockAddrInNetworkOrder) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(0x7F000002);
  in.sin_port = htons(4000);
  SocketAddress a("was a name", 1, false);
  a.FromSockAddr(in);
  EXPECT_EQ(a.hostname(), "");
  EXPECT_EQ(a.ip(), 0x7F000002u);
  EXPECT_EQ(a.port(), 4000);

  sockaddr_in out;
  // Filled with a pattern first, so that the zero checks below prove ToSockAddr wrote those
  // fields.
  std::memset(&out, 0xAB, sizeof out);
  SocketAddress(0, 7).ToSockAddr(&out);
  EXPECT_EQ(out.sin_family, AF_INET);
  EXPECT_EQ(out.sin_addr.s_addr, 0u);
  EXPECT_EQ(ntohs(out.sin_port), 7);
  EXPECT_EQ(out.sin_zero[0], 0);
}

TEST(SocketAddress, EqualityAndOrdering) {
  const SocketAddress a("a", 1, false), b("b", 1, false), a2("a", 2, false);
  EXPECT_NE(a, b) << "ip 0: the names decide";
  EXPECT_LT(a, b);
  EXPECT_FALSE(b < a);
  EXPECT_EQ(a, SocketAddress("a", 1, false));
  EXPECT_LT(a, a2);
  // With an ip the name does not matter.
  const SocketAddress named("10.0.0.1", 5, false), numbered(0x0A000001, 5);
  EXPECT_EQ(named, numbered);
  EXPECT_FALSE(named < numbered || numbered < named);
  EXPECT_LT(SocketAddress(0x0A000001, 9), SocketAddress(0x0A000002, 1)) << "ip before port";
  EXPECT_LT(SocketAddress(0x7FFFFFFF, 1), SocketAddress(0x80000000, 1)) << "unsigned ip";
  std::set<SocketAddress> keys{b, a, a2, numbered, named};
  // Five go in, but `numbered` and `named` are equal, which leaves four. `a` comes first with ip
  // 0, the smaller name and the smaller port.
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(*keys.begin(), a);
}

}  // namespace
