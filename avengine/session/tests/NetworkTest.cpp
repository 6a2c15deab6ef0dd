/*
 * Checks how the network manager turns the machine's adapter list into network objects. A test
 * sets the list directly or through the environment, enumerates, and compares names, addresses and
 * gateways. The manager owns the objects and finds them again by adapter name, so pointers from
 * one enumeration must still hold after the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "avengine/session/Network.h"
#include "platform/net/Adapters.h"

namespace {

using plat::net::Adapter;

// Puts the adapter list back as the environment has it.
class NetworkManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::net::ClearAdapterList(); }
};

TEST_F(NetworkManagerTest, AdaptersOfOneNameShareTheFirstNetworkWithTheNewestAddress) {
  plat::net::SetAdapterList({{"eth one", false, "127.0.0.2", "127.0.0.254"},
                             {"lo", true, "127.0.0.1", "0.0.0.0"},
                             {"eth one", false, "127.0.0.3", "127.0.0.253"},
                             {"new", false, "0.0.0.0", "0.0.0.0"},
                             {"nogw", false, "127.0.0.4", "0.0.0.0"}});
  mevo::NetworkManager manager;
  std::vector<mevo::Network*> nets;
  manager.GetNetworks(nets);
  ASSERT_EQ(nets.size(), 3u) << "the loopback and the adapter without an address give none";
  // The result has one entry per usable adapter, so two adapters of one name give the same pointer
  // twice.
  EXPECT_EQ(nets[0], nets[1]);
  EXPECT_EQ(nets[0]->ip(), 0x7F000003u);
  EXPECT_EQ(nets[0]->gateway_ip(), 0x7F0000FEu) << "the gateway stays the first one's";
  // The text form stops at the first space of the name, so "eth one" shows as "eth".
  EXPECT_EQ(nets[0]->ToString(), "Net[eth:127.0.0.3]");
  EXPECT_EQ(nets[2]->name(), "nogw");
  EXPECT_EQ(nets[2]->gateway_ip(), 0u);
  EXPECT_EQ(nets[2]->ToString(), "Net[nogw:127.0.0.4]");

  // A later enumeration keeps the objects and takes the addresses.
  plat::net::SetAdapterList({{"eth one", false, "127.0.0.9", "127.0.0.1"}});
  std::vector<mevo::Network*> again;
  manager.GetNetworks(again);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], nets[0]);
  EXPECT_EQ(again[0]->ip(), 0x7F000009u);
}

TEST_F(NetworkManagerTest, EnvironmentListGivesExactlyItsNetwork) {
  ::setenv("TALVO_ADAPTERS", "a=127.0.0.2/127.0.0.254", 1);
  // Dropping the list after setting the variable makes the next enumeration read the environment
  // anew.
  plat::net::ClearAdapterList();
  mevo::NetworkManager manager;
  std::vector<mevo::Network*> nets;
  manager.GetNetworks(nets);
  ::unsetenv("TALVO_ADAPTERS");
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0]->name(), "a");
  EXPECT_EQ(nets[0]->ip(), 0x7F000002u);
  EXPECT_EQ(nets[0]->gateway_ip(), 0x7F0000FEu);
}

TEST_F(NetworkManagerTest, RealMachineListsNoLoopback) {
  ::unsetenv("TALVO_ADAPTERS");
  plat::net::ClearAdapterList();
  mevo::NetworkManager manager;
  std::vector<mevo::Network*> nets;
  manager.GetNetworks(nets);  // nothing is sent anywhere: only the tables are read
  for (const mevo::Network* n : nets) {
    // The top byte is the first part of the address. The tests above do accept 127.x adapters,
    // because there the loopback flag decides, not the address.
    EXPECT_NE(n->ip() >> 24, 127u) << n->ToString();
    EXPECT_NE(n->ip(), 0u) << n->ToString();
  }
}

}  // namespace
