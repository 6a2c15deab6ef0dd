// Two clients in two processes (talvo_ptpvideo_peer), contacts of each other
// on the IM server double: the caller calls for "SALLIVO" with AUTOLINK 1,
// the callee's endpoint answers by itself, and once the link is up each side's
// plug-in window registers its endpoint with the device manager, whose
// pattern camera and WAV-file microphone feed it; each window receives the
// other's pictures, decoded, in order, and audio levels. The caller's
// DISCONNECT ends the callee's link. Once directly, once with the direct path
// blocked, through the relay double.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "testing/imchannelhost/PeerTwoProcessFixture.h"

namespace {

constexpr uint32_t kCaller = 2001, kCallee = 2002;

class PtpVideoTwoProcess : public peermedia::TwoPeersFixture {
 protected:
  PtpVideoTwoProcess() : TwoPeersFixture({kCaller, "caller-pw"}, {kCallee, "callee-pw"}) {}
  void SetUp() override {
    TwoPeersFixture::SetUp();
    imserver::Account caller{kCaller, "caller-pw", "caller"};
    caller.contacts = {kCallee};
    imserver::Account callee{kCallee, "callee-pw", "callee"};
    callee.contacts = {kCaller};
    server.Im().AddAccount(caller);
    server.Im().AddAccount(callee);
  }
  void RunCall(bool throughRelay) {
    RunMediaCall(PTPVIDEO_PEER, throughRelay);
    for (uint32_t uin : {kCaller, kCallee}) {
      SCOPED_TRACE(uin);
      const std::string summary = Summary(uin);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(summary, m, std::regex("frames=([0-9]+) levels=1 outOfOrder=0 wrongSize=0")))
          << summary;
      EXPECT_GE(std::stoi(m[1].str()), 20) << summary;
    }
  }
};

TEST_F(PtpVideoTwoProcess, AContactsAutomaticCallCarriesPicturesAndSoundBothWaysDirectly) { RunCall(false); }

TEST_F(PtpVideoTwoProcess, WithTheDirectPathBlockedTheCallGoesThroughTheRelay) {
  BlockDirectPath();
  RunCall(true);
}

}  // namespace
