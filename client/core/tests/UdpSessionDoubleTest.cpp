// A long run against an unreliable server: the double drops a fifth of its
// datagrams (and in a second run also doubles and delays some). Every request
// must end acknowledged and every numbered server packet must reach the link
// exactly once. Resend passes run on the test clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "client/core/NuqLink.h"
#include "client/core/tests/NuqLinkRecording.h"
#include "platform/core/Tick.h"
#include "platform/sys/Random.h"
#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerDouble.h"

using session_test::RecordingLink;

namespace {

struct RunCase {
  int dropPercent;
  int duplicatePercent;
  unsigned delayMs;
};

class UnreliableRun : public ::testing::TestWithParam<RunCase> {};

}  // namespace

TEST_P(UnreliableRun, EveryRequestIsAcknowledgedAndEveryServerPacketArrivesOnce) {
  constexpr int kRequests = 200;
  constexpr int kNotices = 100;
  plat::ScopedRandHook rand{[] { return 0x4321; }};
  plat::ScopedTestClock clock;
  RecordingLink::DrainPacketNotices();

  imserver::ImServerDouble server;
  imserver::Switches s;
  s.dropPercent = GetParam().dropPercent;
  s.duplicatePercent = GetParam().duplicatePercent;
  s.delayMs = GetParam().delayMs;
  s.resendMs = 30;
  s.seed = 7;
  server.SetSwitches(s);
  server.AddAccount({10001, "secret"});
  ASSERT_TRUE(server.Start());

  auto link = std::make_unique<RecordingLink>();
  link->ownUser.uin = 10001;
  link->ownUser.passwordDigest = imserver::ImServerDouble::Digest("secret");
  link->initUser("/tmp/");
  UdpSession& session = *link->session;
  session.setServerPort(server.Port());
  session.connect("127.0.0.1");
  ASSERT_TRUE(testing_support::WaitFor([&] { return server.HasClient(); }));

  for (int i = 0; i < kNotices; ++i)
    server.SendNotice(0x0777, imserver::Bytes{static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
  for (int i = 0; i < kRequests; ++i) {
    UdpOutPacket* p = session.createPacket(0x0777);  // a request the double only acknowledges
    p->writeDword(static_cast<DWORD>(i));
    session.sendPacket(p);
  }

  // Each packet taken from the link's queue, by server seq.
  std::map<WORD, int> delivered;
  int notices = 0;
  auto drain = [&] {
    notices += RecordingLink::DrainPacketNotices();
    while (UdpInPacket* p = link->takeNextPacket()) {
      ++delivered[p->getSeq()];
      session.dispatchPacket(*p);
      delete p;
    }
  };
  int passes = 0;
  const bool done = testing_support::WaitFor(
      [&] {
        drain();
        if (session.getSendQueue().empty() && server.PendingNotices() == 0) return true;
        // Give the double's answers time to arrive before the next resend pass:
        // wait until nothing more comes in for a while, so a slow machine does
        // not see requests given up that were only answered late.
        size_t lastOutstanding = SIZE_MAX;
        testing_support::WaitFor(
            [&] {
              testing_support::PumpFor(static_cast<int>(GetParam().delayMs) + 60);
              drain();
              const size_t outstanding = session.getSendQueue().size() + server.PendingNotices();
              const bool settled = outstanding == lastOutstanding;
              lastOutstanding = outstanding;
              return settled;
            },
            5000);
        plat::TestClock::Advance(RESEND_INTERVAL_MS);
        session.checkSendQueue();
        ++passes;
        return false;
      },
      60000);
  ASSERT_TRUE(done) << "queue " << session.getSendQueue().size() << ", server pending " << server.PendingNotices();
  testing_support::PumpFor(static_cast<int>(GetParam().delayMs) + 50);  // late duplicates
  drain();

  EXPECT_TRUE(link->sendErrors.empty());
  EXPECT_TRUE(link->connects == std::vector<bool>{true});
  EXPECT_EQ(server.RequestCount(), static_cast<size_t>(kRequests));
  for (const imserver::Request& r : server.Requests()) EXPECT_TRUE(r.checkMatches) << r.seq;
  ASSERT_EQ(delivered.size(), static_cast<size_t>(kNotices));
  for (const auto& [seq, count] : delivered) EXPECT_EQ(count, 1) << "server seq " << seq;
  EXPECT_EQ(notices, kNotices);
  EXPECT_GT(passes, 0);  // the drops did force resends
}

INSTANTIATE_TEST_SUITE_P(Switches, UnreliableRun,
                         ::testing::Values(RunCase{20, 0, 0}, RunCase{20, 20, 0}, RunCase{10, 10, 40}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           return "drop" + std::to_string(info.param.dropPercent) + "dup" +
                                  std::to_string(info.param.duplicatePercent) + "delay" +
                                  std::to_string(info.param.delayMs);
                         });
