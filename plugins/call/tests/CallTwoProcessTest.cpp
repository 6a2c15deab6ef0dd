// A call between two processes (duetto_call_peer), each logged in to the IM
// server double: the caller places the call, the callee's window answers it,
// both register their endpoints with the device manager, whose pattern
// camera and WAV-file microphone feed them; each side decodes the other's
// 320 x 240 pictures in order and hears it; the caller's hang-up ends the
// callee's call. Once in the acknowledged mode directly, once in send-once
// mode through the relay double with the direct path blocked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "testing/imchannelhost/PeerTwoProcessFixture.h"

namespace {

constexpr uint32_t kCaller = 3101, kCallee = 3102;

class CallTwoProcess : public peermedia::TwoPeersFixture {
 protected:
  CallTwoProcess() : TwoPeersFixture({kCaller, "caller-pw"}, {kCallee, "callee-pw"}) {}
  void SetUp() override {
    TwoPeersFixture::SetUp();
    server.Im().AddAccount({kCaller, "caller-pw", "caller"});
    server.Im().AddAccount({kCallee, "callee-pw", "callee"});
  }
  void TearDown() override {
    ::unsetenv("DUETTO_QUALITY");
    TwoPeersFixture::TearDown();
  }
  void RunCall(int mode, bool throughRelay) {
    ::setenv("DUETTO_QUALITY", std::to_string(mode).c_str(), 1);
    RunMediaCall(DUETTO_CALL_PEER, throughRelay);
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

TEST_F(CallTwoProcess, AnAcknowledgedCallDirectly) { RunCall(0, false); }

TEST_F(CallTwoProcess, ASendOnceCallThroughTheRelay) {
  BlockDirectPath();
  RunCall(1, true);
}

}  // namespace
