// Two clients in two processes (canalyx_e2e_peer), each logged in to the IM
// server double with its NAT-help port: their signalling documents travel as
// IM messages through the double and their NAT notices as the double's
// 0x0106 packets; the relay double stands by. One call goes from CALL through
// ACCEPT to DISCONNECT; others reach the channel directly and, with the direct
// path blocked by the test (every announced and reported port points at a
// socket of the test that swallows what it gets), through the relay, then
// exchange 1,000 datagrams each way, none lost or duplicated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/PeerTwoProcessFixture.h"

namespace {

constexpr uint32_t kCaller = 1001, kCallee = 1002;
const char kCallerPassword[] = "caller-pw";
const char kCalleePassword[] = "callee-pw";
constexpr int kCount = 1000;

// Both peers as processes against one IM server double with its NAT-help
// port and a relay double; the callee logs in first, so the CALL finds it.
class TwoPeers : public peermedia::TwoPeersFixture {
 protected:
  TwoPeers() : TwoPeersFixture({kCaller, kCallerPassword}, {kCallee, kCalleePassword}) {}
  void SetUp() override {
    TwoPeersFixture::SetUp();
    server.Im().AddAccount({kCaller, kCallerPassword, "caller"});
    server.Im().AddAccount({kCallee, kCalleePassword, "callee"});
  }

  void StartPeers(int count) {
    TwoPeersFixture::StartPeers(CANALYX_E2E_PEER,
                                [count](uint32_t) { return std::vector<std::string>{std::to_string(count)}; });
  }

  // The texts of the type-9 messages uin sent through the IM double, in order.
  std::vector<std::string> MessagesFrom(uint32_t uin) {
    std::vector<std::string> texts;
    for (const imserver::Request& r : server.Im().Requests()) {
      if (r.uin != uin || r.command != imserver::kSendMsg || r.body.empty() || r.body[0] != 9) continue;
      texts.emplace_back(r.body.begin(), r.body.end());
    }
    return texts;
  }

  void ExchangeAThousandEachWay(bool throughRelay) {
    StartPeers(kCount);
    ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCaller, 'E') && control.Has(kCallee, 'E'); },
                                         30000))
        << control.Trace();
    control.Send(kCaller, 'T');
    control.Send(kCallee, 'T');
    const bool done = testing_support::WaitFor(
        [&] { return control.Has(kCaller, 'D') && control.Has(kCallee, 'D'); }, 60000);
    std::string trace = "nat:";
    for (const auto& c : server.NatHelp().Commands())
      trace += " " + std::to_string(c[3]) + "/" + std::to_string(c[14]);
    trace += " relay:";
    const std::vector<uint8_t> commands = relay.Commands();
    for (size_t i = 0; i < commands.size() && i < 40; ++i) trace += " " + std::to_string(commands[i]);
    ASSERT_TRUE(done) << trace << control.Trace();
    ASSERT_TRUE(EndPeers()) << control.Trace();

    const std::string expect =
        std::string(throughRelay ? "relay" : "direct") + " received=1000 distinct=1000 stray=0";
    for (uint32_t uin : {kCaller, kCallee}) {
      EXPECT_EQ(control.Reports(uin, 'D'), std::vector<std::string>{expect}) << uin;
      // No late duplicate either.
      const std::string end = control.Reports(uin, 'S').front();
      EXPECT_EQ(end.substr(end.find(" received=")), " received=1000") << uin;
    }
    // The NAT notices reached the clients through their IM sessions.
    EXPECT_GT(server.NoticesRouted(), 0u);
    if (throughRelay) {
      EXPECT_EQ(relay.PairedSessions(), 1u);
      EXPECT_EQ(relay.Forwarded(), 2u * kCount);
    } else {
      EXPECT_EQ(relay.Commands().size(), 0u);
    }
  }

};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(TwoPeers, CallAcceptAndDisconnectTravelAsImMessagesWithTheReportsInOrder) {
  StartPeers(0);
  ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCaller, 'E') && control.Has(kCallee, 'E'); },
                                       30000))
      << control.Trace();
  control.Send(kCaller, 'X');
  ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCallee, 'G'); }, 15000)) << control.Trace();
  ASSERT_TRUE(EndPeers()) << control.Trace();

  // The callee hears of the call, then of the path, then of the end; the
  // caller, having ended the channel itself, is not told of its end.
  EXPECT_EQ(control.Reports(kCallee, 'S'), std::vector<std::string>{"OnCall,OnEstablished,OnDisconnect received=0"});
  EXPECT_EQ(control.Reports(kCaller, 'S'), std::vector<std::string>{"OnAccept,OnEstablished received=0"});

  // Every document went through the IM double as a type-9 message.
  const std::vector<std::string> fromCaller = MessagesFrom(kCaller), fromCallee = MessagesFrom(kCallee);
  ASSERT_EQ(fromCaller.size(), 3u);
  EXPECT_TRUE(Contains(fromCaller[0], "<TYPE>CALL</TYPE>")) << fromCaller[0];
  EXPECT_TRUE(Contains(fromCaller[1], "<TYPE>CONNECT</TYPE>")) << fromCaller[1];
  EXPECT_TRUE(Contains(fromCaller[2], "<TYPE>Disconnect</TYPE>")) << fromCaller[2];
  ASSERT_EQ(fromCallee.size(), 1u);
  EXPECT_TRUE(Contains(fromCallee[0], "<TYPE>ACCEPT</TYPE>")) << fromCallee[0];
  EXPECT_GT(server.NoticesRouted(), 0u);
}

TEST_F(TwoPeers, EstablishDirectlyAndExchangeAThousandDatagramsEachWay) { ExchangeAThousandEachWay(false); }

TEST_F(TwoPeers, DirectBlockedEstablishThroughTheRelayAndExchangeAThousandEachWay) {
  BlockDirectPath();
  ExchangeAThousandEachWay(true);
}

}  // namespace
