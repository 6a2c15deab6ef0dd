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

#include <regex>
#include <string>

#include "testing/imchannelhost/PeerTwoProcessFixture.h"

namespace {

constexpr uint32_t kCaller = 3001, kCallee = 3002;

class PeerLinkTwoProcess : public peermedia::TwoPeersFixture {
 protected:
  PeerLinkTwoProcess() : TwoPeersFixture({kCaller, "caller-pw"}, {kCallee, "callee-pw"}) {}
  void SetUp() override {
    TwoPeersFixture::SetUp();
    server.Im().AddAccount({kCaller, "caller-pw", "caller"});
    server.Im().AddAccount({kCallee, "callee-pw", "callee"});
  }
  void RunLink(bool throughRelay) {
    RunMediaCall(PEERLINK_PEER, throughRelay);
    for (uint32_t uin : {kCaller, kCallee}) {
      SCOPED_TRACE(uin);
      const std::string summary = Summary(uin);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(
          summary, m, std::regex("frames=([0-9]+) levels=1 outOfOrder=0 wrongSize=0 roomAudio=([0-9]+)")))
          << summary;
      EXPECT_GE(std::stoi(m[1].str()), 20) << summary;
      EXPECT_EQ(std::stoi(m[2].str()), uin == kCallee ? 10 : 0) << summary;
    }
  }
};

TEST_F(PeerLinkTwoProcess, TwoMembersSeeAndHearEachOtherAndRoomAudioIsPlayedDirectly) { RunLink(false); }

TEST_F(PeerLinkTwoProcess, WithTheDirectPathBlockedTheLinkGoesThroughTheRelay) {
  BlockDirectPath();
  RunLink(true);
}

}  // namespace
