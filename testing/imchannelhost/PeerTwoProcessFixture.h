// The fixture of the two-process tests of the channel library and of the
// peer-to-peer media links: two peer programs, each logged in to one IM server
// double with its NAT-help port, the relay double standing by, the peers'
// control frames, and the direct path blocked on request.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/DirectPathBlock.h"
#include "testing/imchannelhost/PeerMediaSupport.h"
#include "testing/imserver/ImServerNatHelp.h"
#include "testing/relayserver/RelayServerDouble.h"

namespace peermedia {

class TwoPeersFixture : public ::testing::Test {
 protected:
  struct Peer {
    uint32_t uin;
    const char* password;
  };
  TwoPeersFixture(Peer caller, Peer callee) : m_caller(caller), m_callee(callee) {}

  void SetUp() override {
    char pattern[] = "/tmp/twopeers_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_TRUE(relay.Start());
    server.NatHelp().SetRelay(0x7F000001, relay.Port());
  }
  void TearDown() override {
    // A failed test leaves no process behind.
    if (callerPid > 0) Reap(callerPid, 0);
    if (calleePid > 0) Reap(calleePid, 0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  uint32_t Caller() const { return m_caller.uin; }
  uint32_t Callee() const { return m_callee.uin; }
  // A folder of the peer's own under the test's scratch folder, with three
  // seconds of tone as its microphone.
  std::string Folder(uint32_t uin) {
    const std::string folder = root + "/" + std::to_string(uin);
    if (!std::filesystem::exists(folder)) {
      std::filesystem::create_directories(folder);
      WriteTone(folder + "/in.wav", 3, 1000);
    }
    return folder;
  }

  // Every channel datagram through the relay double.
  void BlockDirectPath() { ASSERT_TRUE(directPath.Block(server)); }

  // Starts the callee, waits until it reports 'R', then starts the caller.
  // Each peer program gets: server port, own uin, password, peer, role,
  // control port, then `extra` (its own arguments).
  void StartPeers(const std::string& program, const std::function<std::vector<std::string>(uint32_t)>& extra) {
    ASSERT_TRUE(server.Start());
    calleePid = Spawn(Args(program, m_callee, m_caller, "callee", extra));
    ASSERT_GT(calleePid, 0);
    ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(Callee(), 'R'); }, 20000)) << control.Trace();
    callerPid = Spawn(Args(program, m_caller, m_callee, "caller", extra));
    ASSERT_GT(callerPid, 0);
  }

  // Ends both peers; true when both exited with 0 and sent their last report.
  bool EndPeers() {
    control.Send(Caller(), 'Q');
    control.Send(Callee(), 'Q');
    const int callerCode = Reap(callerPid, 20000), calleeCode = Reap(calleePid, 20000);
    callerPid = calleePid = -1;
    return callerCode == 0 && calleeCode == 0 &&
           testing_support::WaitFor([&] { return control.Has(Caller(), 'S') && control.Has(Callee(), 'S'); },
                                    5000);
  }

  // The media-link call of both peer programs: the callee answers by itself
  // (code 1), both links come up (5), both windows see 20 pictures and hear
  // the other ('F'), the caller ends the link and the callee hears of it (6).
  // The relay double carried the media exactly when `throughRelay`.
  void RunMediaCall(const std::string& program, bool throughRelay) {
    StartPeers(program, [&](uint32_t uin) { return std::vector<std::string>{Folder(uin)}; });
    using testing_support::WaitFor;
    ASSERT_TRUE(WaitFor([&] { return control.Has(Callee(), 'C', "1"); }, 20000)) << control.Trace();
    ASSERT_TRUE(WaitFor([&] { return control.Has(Caller(), 'C', "5") && control.Has(Callee(), 'C', "5"); }, 40000))
        << control.Trace();
    ASSERT_TRUE(WaitFor([&] { return control.Has(Caller(), 'F') && control.Has(Callee(), 'F'); }, 40000))
        << control.Trace();
    control.Send(Caller(), 'X');
    ASSERT_TRUE(WaitFor([&] { return control.Has(Callee(), 'C', "6"); }, 20000)) << control.Trace();
    ASSERT_TRUE(EndPeers()) << control.Trace();
    // The callee heard of the answer, the link and its end; the data path's
    // progress texts come as code 8 in between.
    std::string calleeCodes = control.Reports(Callee(), 'S').front();
    calleeCodes = calleeCodes.substr(6, calleeCodes.find(' ') - 6);
    EXPECT_EQ(std::regex_replace(calleeCodes, std::regex(",8"), ""), "1,5,6") << calleeCodes;
    if (throughRelay) {
      EXPECT_EQ(relay.PairedSessions(), 1u);
      EXPECT_GT(relay.Forwarded(), 40u);
    } else {
      EXPECT_EQ(relay.Commands().size(), 0u);
    }
  }
  std::string Summary(uint32_t uin) {
    const auto reports = control.Reports(uin, 'S');
    return reports.empty() ? std::string() : reports.front();
  }

  std::string root;
  imserver::ImServerWithNatHelp server;
  relayserver::RelayServerDouble relay;
  Control control;
  pid_t callerPid = -1, calleePid = -1;
  DirectPathBlock directPath;

 private:
  std::vector<std::string> Args(const std::string& program, Peer self, Peer other, const char* role,
                                const std::function<std::vector<std::string>(uint32_t)>& extra) {
    std::vector<std::string> args = {program, std::to_string(server.Im().Port()), std::to_string(self.uin),
                                     self.password, std::to_string(other.uin), role,
                                     std::to_string(control.Port())};
    for (const std::string& a : extra(self.uin)) args.push_back(a);
    return args;
  }
  Peer m_caller, m_callee;
};

}  // namespace peermedia
