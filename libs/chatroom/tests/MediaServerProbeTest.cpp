// The media-server probe: its datagram, what counts as an answer, the ranking,
// and whole probes against the media server double and a scripted peer. The
// 4000 ms window runs on the test clock; the test ends it by advancing the
// clock once the servers have seen what the test needs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/chatroom/MediaServerProbe.h"
#include "platform/core/Tick.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"
#include "testing/udpresponder/UdpResponder.h"

namespace {

using testing_support::WaitFor;

std::string Probe(const std::string& text) {
  // A probe is 24 bytes: 16 bytes of head, zero except for a 3 at offset 15, and then the text
  // padded with zeros. The text may have at most 8 characters, or the result would grow beyond
  // that length.
  std::string d(24, '\0');
  d[15] = 3;
  d.replace(16, text.size(), text);
  return d;
}

// Keeps a copy of the ranked results it is given.
struct Snapshot {
  // Plain copies of the fields, because the tests read them after the handler has returned and
  // should not depend on how long the ProbeResult objects live.
  DWORD address, answers, probesSent;
  WORD port;
};

class RecordingCallback : public CDetectInterface {
 public:
  void OnDetectResult(ProbeResultList& results) override {
    // The result is delivered while the test thread is polling Calls(), so both sides take the
    // lock.
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    // Cleared first, so the list holds the latest result alone, while the call count still reveals
    // a second delivery.
    ranked.clear();
    for (ProbeResult* r : results) ranked.push_back(Snapshot{r->address, r->answers, r->probesSent, r->port});
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  std::vector<Snapshot> Ranked() {
    std::lock_guard<std::mutex> lock(mutex);
    return ranked;
  }
  std::mutex mutex;
  int calls = 0;
  std::vector<Snapshot> ranked;
};

TEST(MediaServerProbeDatagram, NumberTenCarriesItsDigitsAfterImq) {
  BYTE datagram[MediaServerProbe::PROBE_LENGTH];
  char text[MediaServerProbe::PROBE_LENGTH - 16];
  // The datagram and the bare text are filled together. The text is what a later answer is
  // compared with, so both must carry the same number.
  MediaServerProbe::BuildProbe(10, datagram, text);
  const uint8_t expected[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03,
                                'i', 'm', 'q', '1', '0', 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(datagram, expected, 24));
  EXPECT_STREQ(text, "imq10");
}

// For "imq10" an answer needs 16 + 5 = 21 bytes and may have up to 24. The padded "imq1" has the
// right length but a zero at offset 20, where the digit 0 is expected, so one number being the
// start of another does not make it match.
TEST(MediaServerProbeDatagram, WhatCountsAsAnAnswer) {
  struct Case {
    std::string answer;
    bool counts;
  } cases[] = {
      {Probe("imq10"), true},
      {Probe("imq1"), false},                  // an earlier probe's text
      {Probe("imq10").substr(0, 21), true},    // the text without its NUL
      {Probe("imq10").substr(0, 20), false},   // the text cut
      {Probe("imq10") + "x", false},           // longer than a probe
      {std::string(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.counts, MediaServerProbe::AnswerMatches(reinterpret_cast<const BYTE*>(c.answer.data()),
                                                        static_cast<int>(c.answer.size()), "imq10"))
        << c.answer.size();
}

// The smaller time per answer wins. Equal or equally silent results give false in both directions,
// as a strict ordering requires, and a result with no probes sent gives false on either side.
TEST(MediaServerProbeRanking, Table) {
  auto make = [](DWORD sent, DWORD answers, DWORD start, DWORD last) {
    auto r = std::make_unique<ProbeResult>();
    r->probesSent = sent;
    r->answers = answers;
    r->startTick = start;
    r->lastAnswerTick = last;
    return r;
  };
  struct Case {
    std::unique_ptr<ProbeResult> a, b;
    bool aFirst;
    const char* what;
  } cases[] = {
      {make(8, 8, 0, 900), make(8, 0, 0, 0), true, "answered beats silent"},
      {make(8, 0, 0, 0), make(8, 8, 0, 900), false, "silent never first"},
      {make(8, 0, 0, 0), make(8, 0, 0, 0), false, "two silent"},
      {make(0, 0, 0, 0), make(8, 8, 0, 900), false, "nothing sent"},
      {make(8, 8, 0, 900), make(0, 0, 0, 0), false, "other sent nothing"},
      // D = 1000 - 0: 1000/20 = 50 against 1000/10 = 100.
      {make(20, 20, 0, 1000), make(20, 10, 0, 1000), true, "more answers in the time"},
      {make(20, 10, 0, 1000), make(20, 20, 0, 1000), false, "fewer answers in the time"},
      {make(20, 10, 0, 1000), make(20, 10, 0, 1000), false, "equal"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.aFirst, CompareProbeResults(c.a.get(), c.b.get())) << c.what;
  // A null result is never placed first, even against a server that did not answer.
  EXPECT_FALSE(CompareProbeResults(nullptr, cases[0].b.get()));
}

class MediaServerProbeTest : public ::testing::Test {
 protected:
  // As a fixture member the test clock is in place before a probe is made and outlasts the probes
  // local to each test, so their windows follow this clock, which starts at 1000.
  plat::ScopedTestClock clock{1000};
};

TEST_F(MediaServerProbeTest, ServerAnsweringEightProbesBeatsASilentOne) {
  mediaserver::MediaServerDouble answering, silent;
  mediaserver::Switches eight, none;
  // The test waits until more than 8 probes have arrived, so at least one stays unanswered and the
  // expected count of exactly 8 comes from this setting.
  eight.probeAnswers = 8;
  none.probeAnswers = 0;
  answering.SetSwitches(eight);
  silent.SetSwitches(none);
  // The silent one on the lower address, so it is probed first.
  ASSERT_TRUE(silent.Start(0, "127.0.0.1"));
  ASSERT_TRUE(answering.Start(0, "127.0.0.2"));

  RecordingCallback callback;
  MediaServerProbe probe;
  probe.SetCallback(&callback);
  probe.AddServer(silent.Address(), silent.Port());
  probe.AddServer(answering.Address(), answering.Port());
  probe.Start();
  ASSERT_TRUE(WaitFor([&] { return answering.ProbesReceived() > 8 && silent.ProbesReceived() >= 1; }, 10000));
  // The window is still open because the clock has not moved, however long the wait above took in
  // real time.
  EXPECT_EQ(0, callback.Calls());
  plat::TestClock::Advance(MediaServerProbe::PROBE_WINDOW);
  ASSERT_TRUE(WaitFor([&] { return callback.Calls() == 1; }, 5000));

  const std::vector<Snapshot> ranked = callback.Ranked();
  ASSERT_EQ(2u, ranked.size());
  EXPECT_EQ(answering.Address(), ranked[0].address);
  EXPECT_EQ(answering.Port(), ranked[0].port);
  EXPECT_EQ(8u, ranked[0].answers);
  // A server without answers stays in the list behind the others; it is not removed.
  EXPECT_EQ(silent.Address(), ranked[1].address);
  EXPECT_EQ(0u, ranked[1].answers);
  EXPECT_GE(ranked[1].probesSent, 1u);
}

TEST_F(MediaServerProbeTest, AnAnswerCarryingAnotherNumberDoesNotCount) {
  // A peer that answers every probe with the text of probe 1.
  testing_support::UdpResponder peer;
  peer.SetHandler([](const testing_support::ReceivedDatagram&) { return std::vector<std::string>{Probe("imq1")}; });
  ASSERT_TRUE(peer.Start("127.0.0.3"));

  RecordingCallback callback;
  MediaServerProbe probe;
  probe.SetCallback(&callback);
  // This peer gives its address in network byte order, while AddServer takes host order, the form
  // in which the media server double already gives it.
  probe.AddServer(ntohl(peer.Address()), peer.Port());
  probe.Start();
  // Numbering starts at 0, so eleven datagrams are needed before number 10, read below as
  // received[10], is certain to exist.
  ASSERT_TRUE(WaitFor([&] { return peer.ReceivedCount() >= 11; }, 10000));
  plat::TestClock::Advance(MediaServerProbe::PROBE_WINDOW);
  ASSERT_TRUE(WaitFor([&] { return callback.Calls() == 1; }, 5000));

  const std::vector<testing_support::ReceivedDatagram> received = peer.Received();
  EXPECT_EQ(Probe("imq0"), received[0].data);
  EXPECT_EQ(Probe("imq10"), received[10].data);
  ASSERT_EQ(1u, callback.Ranked().size());
  // Probe 0 and the later probes also got "imq1" back, but it differs from the text each of them
  // expected.
  EXPECT_EQ(1u, callback.Ranked()[0].answers);  // only probe 1's answer matched
}

// A window of the kit that keeps what WM_DETECT_RESULT brought, read while
// the probe thread waits for the handler.
class ResultWindow : public CWnd {
 public:
  ResultWindow() {
    // The list arrives as a pointer in wParam, so its entries are copied before the handler
    // returns and lets the probe thread go on.
    OnMessage(WM_DETECT_RESULT, [this](WPARAM wParam, LPARAM) -> LRESULT {
      ++messages;
      for (ProbeResult* r : *reinterpret_cast<ProbeResultList*>(wParam))
        ranked.push_back(Snapshot{r->address, r->answers, r->probesSent, r->port});
      return 0;
    });
  }
  int messages = 0;  // UI thread only
  std::vector<Snapshot> ranked;
};

TEST_F(MediaServerProbeTest, WithoutCallbackTheWindowGetsTheRankedList) {
  mediaserver::MediaServerDouble server;
  ASSERT_TRUE(server.Start(0, "127.0.0.4"));
  ResultWindow window;
  // The window has to exist before its handle is passed to the probe.
  ASSERT_TRUE(window.CreateEx(0, nullptr, "probe", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  MediaServerProbe probe;
  probe.SetWnd(window.GetSafeHwnd());
  probe.AddServer(server.Address(), server.Port());
  probe.Start();
  ASSERT_TRUE(WaitFor([&] { return server.ProbesAnswered() >= 2; }, 10000));
  plat::TestClock::Advance(MediaServerProbe::PROBE_WINDOW);
  ASSERT_TRUE(WaitFor([&] { return window.messages == 1; }, 5000));
  ASSERT_EQ(1u, window.ranked.size());
  EXPECT_EQ(server.Address(), window.ranked[0].address);
  EXPECT_EQ(server.Port(), window.ranked[0].port);
  EXPECT_GE(window.ranked[0].answers, 2u);
  // The probe knows the window by its handle, so it is stopped while that window still exists.
  probe.Stop();
  window.DestroyWindow();
}

TEST_F(MediaServerProbeTest, StoppedProbeReportsNothing) {
  mediaserver::MediaServerDouble server;
  ASSERT_TRUE(server.Start(0, "127.0.0.5"));
  RecordingCallback callback;
  MediaServerProbe probe;
  probe.SetCallback(&callback);
  probe.AddServer(server.Address(), server.Port());
  probe.Start();
  ASSERT_TRUE(WaitFor([&] { return server.ProbesReceived() >= 1; }, 5000));
  probe.Stop();
  EXPECT_FALSE(probe.IsRunning());
  // Without the Stop() this step would end the window and bring a result.
  plat::TestClock::Advance(MediaServerProbe::PROBE_WINDOW);
  // A report that must not come cannot be waited for, so a fixed 200 ms gives a late one the time
  // to show up.
  testing_support::PumpFor(200);
  EXPECT_EQ(0, callback.Calls());
}

TEST_F(MediaServerProbeTest, EmptyMapStartsNothing) {
  RecordingCallback callback;
  MediaServerProbe probe;
  probe.SetCallback(&callback);
  probe.Start();
  // With no server added there is nothing to probe, and Start() leaves the probe not running
  // instead of opening a window that would end with an empty list.
  EXPECT_FALSE(probe.IsRunning());
}

}  // namespace
