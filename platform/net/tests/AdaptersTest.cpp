/*
 * Checks where the adapter list comes from and what its entries hold. One test parses the text
 * form directly; the others go through GetAdapters, which prefers an injected list, then the
 * TALVO_ADAPTERS variable, then the system's interfaces. The injected list and the environment
 * belong to the whole process, so the tests of the system list clear both first, and the tests
 * that inject a list clear it at the end.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/net/Adapters.h"

namespace net = plat::net;

namespace {

TEST(Adapters, ListFormOfTheEnvironment) {
  struct Case {
    const char* text;
    std::vector<net::Adapter> want;
  };
  const Case cases[] = {
      {"", {}},
      {"a=127.0.0.2/127.0.0.254", {{"a", false, "127.0.0.2", "127.0.0.254"}}},
      {"a=127.0.0.2/127.0.0.254;b c=127.0.0.3/127.0.0.1",
       {{"a", false, "127.0.0.2", "127.0.0.254"}, {"b c", false, "127.0.0.3", "127.0.0.1"}}},
      {"a=127.0.0.2", {{"a", false, "127.0.0.2", "0.0.0.0"}}},
      {"junk;;a=127.0.0.2/127.0.0.9;", {{"a", false, "127.0.0.2", "127.0.0.9"}}},
  };
  for (const Case& c : cases) {
    const auto got = net::ParseAdapterList(c.text);
    // Fatal, because the loop below indexes the wanted list by the size of the parsed one.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].name) << c.text;
      EXPECT_FALSE(got[i].loopback) << c.text;
      EXPECT_EQ(got[i].ipAddress, c.want[i].ipAddress) << c.text;
      EXPECT_EQ(got[i].gateway, c.want[i].gateway) << c.text;
    }
  }
}

TEST(Adapters, InjectedListWinsOverEnvironmentAndSystem) {
  ::setenv("TALVO_ADAPTERS", "env=127.0.0.5/127.0.0.6", 1);
  net::ClearAdapterList();
  auto got = net::GetAdapters();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "env");

  net::SetAdapterList({{"t", false, "127.0.0.7", "127.0.0.8"}});
  got = net::GetAdapters();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ipAddress, "127.0.0.7");

  ::setenv("TALVO_ADAPTERS", "", 1);
  // Without this the list injected above would still hide the empty variable.
  net::ClearAdapterList();
  EXPECT_TRUE(net::GetAdapters().empty()) << "an empty value means no adapters";
  ::unsetenv("TALVO_ADAPTERS");
  net::ClearAdapterList();
}

TEST(Adapters, SystemListHasTheLoopbackMarkedAndDottedAddresses) {
  ::unsetenv("TALVO_ADAPTERS");
  net::ClearAdapterList();
  const auto got = net::GetAdapters();
  bool sawLoopback = false;
  for (const auto& a : got) {
    EXPECT_FALSE(a.name.empty());
    in_addr x{};
    EXPECT_EQ(::inet_pton(AF_INET, a.ipAddress.c_str(), &x), 1) << a.ipAddress;
    EXPECT_EQ(::inet_pton(AF_INET, a.gateway.c_str(), &x), 1) << a.gateway;
    if (a.loopback) {
      sawLoopback = true;
      // rfind with position 0 can match only at the start, so this is a "begins with" test.
      EXPECT_EQ(a.ipAddress.rfind("127.", 0), 0u) << a.ipAddress;
    }
  }
  if (!got.empty()) {
    EXPECT_TRUE(sawLoopback) << "a machine with interfaces has its loopback";
  }
}

TEST(Adapters, SystemListCarriesTheIndexAndHardwareAddressOfEachInterface) {
  ::unsetenv("TALVO_ADAPTERS");
  net::ClearAdapterList();
  for (const auto& a : net::GetAdapters()) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.index, ::if_nametoindex(a.name.c_str()));
    // The kernel's own record of the interface's link-layer address.
    std::ifstream file("/sys/class/net/" + a.name + "/address");
    std::string text;
    // An interface whose address file is missing or empty has nothing to compare with.
    if (!(file >> text)) continue;
    std::string got;
    for (uint8_t b : a.hardwareAddress) {
      char part[4];
      // Four bytes are just enough for ":ff" and its terminating zero.
      std::snprintf(part, sizeof part, got.empty() ? "%02x" : ":%02x", b);
      got += part;
    }
    // Interfaces without a link-layer address (tunnels) list an empty one.
    if (!a.hardwareAddress.empty()) {
      EXPECT_EQ(got, text);
    }
  }
}

TEST(Adapters, InjectedListKeepsIndexAndHardwareAddress) {
  net::Adapter eth;
  eth.name = "eth0";
  eth.index = 2;
  eth.hardwareAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  net::SetAdapterList({eth});
  const auto got = net::GetAdapters();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].index, 2u);
  EXPECT_EQ(got[0].hardwareAddress, eth.hardwareAddress);
  net::ClearAdapterList();
}

}  // namespace
