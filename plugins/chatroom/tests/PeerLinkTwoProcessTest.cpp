// Two members of room 12 in two processes (sallivo_peerlink_peer), each logged
// in to the IM server double with a room window that lists the other: the
// caller places the room's link with CallPeer(12), the callee's link answers
// by itself, both windows register their links with the device manager, whose
// pattern camera and WAV-file microphone feed them; each side decodes the
// other's 160 x 120 pictures in order and hears it; room audio queued on the
// callee's link is played through its worker; StopLink on the caller ends
// the callee's link. Once directly, once through the relay double with the
// direct path blocked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/PeerMediaSupport.h"
#include "testing/imserver/ImServerNatHelp.h"
#include "testing/relayserver/RelayServerDouble.h"

namespace {

using testing_support::WaitFor;

constexpr uint32_t kCaller = 3001, kCallee = 3002;
const char kCallerPassword[] = "caller-pw";
const char kCalleePassword[] = "callee-pw";

pid_t SpawnPeer(uint16_t server, uint32_t uin, const char* password, uint32_t peer, const char* role,
                uint16_t control, const std::string& folder) {
  return peermedia::Spawn({PEERLINK_PEER, std::to_string(server), std::to_string(uin), password,
                           std::to_string(peer), role, std::to_string(control), folder});
}

class PeerLinkTwoProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/peerlink_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    for (uint32_t uin : {kCaller, kCallee}) {
      std::filesystem::create_directories(Folder(uin));
      peermedia::WriteTone(Folder(uin) + "/in.wav", 3);
    }
    ASSERT_TRUE(relay.Start());
    server.Im().AddAccount({kCaller, kCallerPassword, "caller"});
    server.Im().AddAccount({kCallee, kCalleePassword, "callee"});
    server.NatHelp().SetRelay(0x7F000001, relay.Port());
  }
  void TearDown() override {
    if (callerPid > 0) peermedia::Reap(callerPid, 0);
    if (calleePid > 0) peermedia::Reap(calleePid, 0);
    if (block >= 0) ::close(block);
    if (blockNext >= 0) ::close(blockNext);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string Folder(uint32_t uin) const { return root + "/" + std::to_string(uin); }

  void BlockDirectPath() {
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && blockNext < 0; ++attempt) {
      if (block >= 0) ::close(block);
      block = peermedia::BindLoopback(0, &port);
      blockNext = peermedia::BindLoopback(static_cast<uint16_t>(port + 1), nullptr);
    }
    ASSERT_GE(blockNext, 0);
    const std::string replacement = "<PORT>" + std::to_string(port) + "</PORT>";
    server.Im().SetMessageRewrite([replacement](const std::string& text) {
      return std::regex_replace(text, std::regex("<PORT>[0-9]+</PORT>"), replacement);
    });
    server.NatHelp().SetReportedAddress(0x7F000001, port);
  }

  void RunLink(bool throughRelay) {
    ASSERT_TRUE(server.Start());
    calleePid = SpawnPeer(server.Im().Port(), kCallee, kCalleePassword, kCaller, "callee", control.Port(),
                          Folder(kCallee));
    ASSERT_GT(calleePid, 0);
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCallee, 'R'); }, 20000)) << control.Trace();
    callerPid = SpawnPeer(server.Im().Port(), kCaller, kCallerPassword, kCallee, "caller", control.Port(),
                          Folder(kCaller));
    ASSERT_GT(callerPid, 0);

    ASSERT_TRUE(WaitFor([&] { return control.Has(kCallee, 'C', "1"); }, 20000)) << control.Trace();
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCaller, 'C', "5") && control.Has(kCallee, 'C', "5"); }, 40000))
        << control.Trace();
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCaller, 'F') && control.Has(kCallee, 'F'); }, 40000))
        << control.Trace();
    control.Send(kCaller, 'X');
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCallee, 'C', "6"); }, 20000)) << control.Trace();
    control.Send(kCaller, 'Q');
    control.Send(kCallee, 'Q');
    EXPECT_EQ(peermedia::Reap(callerPid, 20000), 0);
    EXPECT_EQ(peermedia::Reap(calleePid, 20000), 0);
    callerPid = calleePid = -1;
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCaller, 'S') && control.Has(kCallee, 'S'); }, 5000))
        << control.Trace();

    for (uint32_t uin : {kCaller, kCallee}) {
      SCOPED_TRACE(uin);
      const std::string summary = control.Reports(uin, 'S').front();
      std::smatch m;
      ASSERT_TRUE(std::regex_search(
          summary, m, std::regex("frames=([0-9]+) levels=1 outOfOrder=0 wrongSize=0 roomAudio=([0-9]+)")))
          << summary;
      EXPECT_GE(std::stoi(m[1].str()), 20) << summary;
      EXPECT_EQ(std::stoi(m[2].str()), uin == kCallee ? 10 : 0) << summary;
    }
    std::string calleeCodes = control.Reports(kCallee, 'S').front();
    calleeCodes = calleeCodes.substr(6, calleeCodes.find(' ') - 6);
    EXPECT_EQ(std::regex_replace(calleeCodes, std::regex(",8"), ""), "1,5,6") << calleeCodes;
    if (throughRelay) {
      EXPECT_EQ(relay.PairedSessions(), 1u);
      EXPECT_GT(relay.Forwarded(), 40u);
    } else {
      EXPECT_EQ(relay.Commands().size(), 0u);
    }
  }

  std::string root;
  imserver::ImServerWithNatHelp server;
  relayserver::RelayServerDouble relay;
  peermedia::Control control;
  pid_t callerPid = -1, calleePid = -1;
  int block = -1, blockNext = -1;
};

TEST_F(PeerLinkTwoProcess, TwoMembersSeeAndHearEachOtherAndRoomAudioIsPlayedDirectly) { RunLink(false); }

TEST_F(PeerLinkTwoProcess, WithTheDirectPathBlockedTheLinkGoesThroughTheRelay) {
  BlockDirectPath();
  RunLink(true);
}

}  // namespace
