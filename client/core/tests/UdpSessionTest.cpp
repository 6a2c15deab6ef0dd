// The session against the IM server double on loopback: header and sequence
// numbers, acknowledgements, duplicate filter, resends and give-up,
// keep-alives, accept rules and the dispatcher. Expected bytes are built by
// hand from the wire layout. Resends run on the test clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/tests/NuqLinkRecording.h"
#include "platform/core/Tick.h"
#include "platform/sys/Random.h"
#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerDouble.h"
#include "testing/udpresponder/UdpResponder.h"

using imserver::Bytes;
using session_test::RecordingLink;
using testing_support::WaitFor;

namespace {

constexpr DWORD kUin = 10001;
// Comes to 0x1235. The session adds one to the random value, and packets from the server must
// carry the same number to be accepted.
constexpr DWORD kSession = 0x1234 + 1;  // the rand hook gives 0x1234

Bytes Be16(uint16_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes Be32(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A header as laid out on the wire: version, reserved, uin, session, command, seq, check.
Bytes Header(uint16_t version, uint32_t uin, uint32_t session, uint16_t command, uint16_t seq, uint16_t check) {
  // The fields take 2 + 4 + 4 + 4 + 2 + 2 + 2 = 20 bytes, which puts command at offset 14, seq at
  // 16 and check at 18.
  return Cat({Be16(version), Be32(0), Be32(uin), Be32(session), Be16(command), Be16(seq), Be16(check)});
}
// A datagram shorter than a header reads as command 0 and seq 0, so Count() can go through
// everything the double received without reading past an end.
uint16_t CommandOf(const Bytes& d) { return d.size() >= 20 ? static_cast<uint16_t>(d[14] << 8 | d[15]) : 0; }
uint16_t SeqOf(const Bytes& d) { return d.size() >= 20 ? static_cast<uint16_t>(d[16] << 8 | d[17]) : 0; }

// A window waiting for one request.
class Waiter : public NuqWindow {
 public:
  // The test sets seq after sending, since the number is known only then; the session's answers
  // and failures for that number are then noted in acks and errors.
  Waiter() : NuqWindow(NW_SEND_MSG, 1) {}
  void onAck(DWORD s) override { acks.push_back(s); }
  void onSendError(DWORD s) override { errors.push_back(s); }
  std::vector<DWORD> acks, errors;
};

// Unlike a fixture that connects in SetUp, this one leaves Connect() to the test, so that the
// double's switches or the probe can be changed first.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    server.AddAccount({kUin, "password"});
    link = std::make_unique<RecordingLink>();
    link->ownUser.uin = kUin;
    link->ownUser.passwordDigest = imserver::ImServerDouble::Digest("password");
    link->initUser("/tmp/");
    session().setServerPort(server.Port());
    // Counts its calls and returns 0, that is, it names no server to move to.
    session().setServerProbe([this](const std::string&) {
      ++probes;
      return DWORD{0};
    });
    // Notices left from earlier would spoil the tests that count them.
    RecordingLink::DrainPacketNotices();
  }
  void TearDown() override {
    link.reset();
    RecordingLink::DrainPacketNotices();
  }

  UdpSession& session() { return *link->session; }
  void Connect() {
    session().connect("127.0.0.1");
    // The double has to have heard from the client before it can send packets to it.
    ASSERT_TRUE(WaitFor([&] { return server.HasClient(); }));
  }
  // Datagrams the double got with this command and seq.
  int Count(uint16_t command, uint16_t seq) {
    int n = 0;
    // The record also holds the client's acknowledgements, so Count(0x0001, n) tells how often
    // server packet n was acknowledged.
    for (const Bytes& d : server.Datagrams())
      if (CommandOf(d) == command && SeqOf(d) == seq) ++n;
    return n;
  }
  // One resend pass, three seconds later.
  void ResendPass() {
    // The clock moves first because a request is due once the whole interval has passed. No real
    // time goes by.
    plat::TestClock::Advance(RESEND_INTERVAL_MS);
    session().checkSendQueue();
  }
  // A server packet from the double, to the client as it is.
  void ServerSends(const Bytes& datagram) { server.SendRaw(datagram); }

  // Both hooks are declared before the link, so they are in force when the session is created and
  // outlive it.
  plat::ScopedRandHook rand{[] { return 0x1234; }};
  plat::ScopedTestClock clock;
  imserver::ImServerDouble server;
  std::unique_ptr<RecordingLink> link;
  int probes = 0;
};

}  // namespace

TEST_F(SessionTest, ConnectSendsTheProbeWithSeqZeroAndTheFirstRequestCarriesSeqTwo) {
  Connect();
  EXPECT_EQ(link->connects, std::vector<bool>{true});
  EXPECT_EQ(session().getSessionId(), kSession);

  // createPacket() takes the next number and sendPacket() returns it. The test does not delete a
  // packet it has sent; one that is never sent it must delete itself.
  const WORD seq = session().sendPacket(session().createPacket(0x0003));
  EXPECT_EQ(seq, 2);
  ASSERT_TRUE(WaitFor([&] { return server.DatagramCount() == 2; }));
  const auto d = server.Datagrams();
  // The probe uses command 1 with seq 0. Its check is 0x0100, the value of a packet sent in clear.
  EXPECT_EQ(d[0], Header(1, kUin, kSession, 0x0001, 0, 0x0100));
  EXPECT_EQ(d[1], Header(1, kUin, kSession, 0x0003, 2, 0x0100));
}

TEST_F(SessionTest, EncipheredRequestsAreReadableWithTheAccountKey) {
  Connect();
  UdpOutPacket* p = session().createPacket(0x0008);
  p->writeDword(0x01020304);
  session().sendPacket(p);
  ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }));
  // The probe is not counted as a request, so the first entry is the packet sent above.
  const imserver::Request r = server.Requests()[0];
  EXPECT_TRUE(r.enciphered);
  EXPECT_TRUE(r.checkMatches);
  // Four bytes of body are filled with zeros to eight before enciphering, and the padding is still
  // there after deciphering.
  EXPECT_EQ(r.body, (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST_F(SessionTest, ServerPacketSeenTwiceIsAcknowledgedTwiceAndQueuedOnceUntil64NewerArrive) {
  Connect();
  // The check field is 0, so this packet answers no request, and its seq alone decides whether it
  // is new.
  const Bytes five = Cat({Header(1, 0, kSession, 0x0777, 5, 0), Bytes{0xEE}});
  ServerSends(five);
  ServerSends(five);
  // A repeat is acknowledged again because the server may have missed the first acknowledgement;
  // otherwise it would go on sending.
  ASSERT_TRUE(WaitFor([&] { return Count(0x0001, 5) == 2; }));
  EXPECT_EQ(link->queuedPacketCount(), 1u);
  EXPECT_EQ(RecordingLink::DrainPacketNotices(), 1);
  // Hand-built acknowledgement: command 1, seq = the server's seq, check plain.
  EXPECT_EQ(server.Datagrams().back(), Header(1, kUin, kSession, 0x0001, 5, 0x0100));

  // These are the numbers 6 to 69. The last is 64 past 5, which is where the filter forgets 5.
  for (uint16_t s = 6; s < 6 + 64; ++s) ServerSends(Header(1, 0, kSession, 0x0777, s, 0));
  ASSERT_TRUE(WaitFor([&] { return Count(0x0001, 69) == 1; }));
  ServerSends(five);
  ASSERT_TRUE(WaitFor([&] { return Count(0x0001, 5) == 3; }));
  // The first packet, the 64 that followed and the repeated 5, now taken as new: 1 + 64 + 1 = 66.
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 66u; }));
}

TEST_F(SessionTest, DuplicateFilterFollowsTheSequenceThroughItsWrap) {
  // Direct use of the filter: accepted, refused, accepted again 64 numbers on.
  session().resetSession();
  // isNewSeq() also records the number it is asked about, so the same question gets another answer
  // the second time.
  EXPECT_TRUE(session().isNewSeq(65500));
  EXPECT_FALSE(session().isNewSeq(65500));
  // The counter is 32 bits wide so that the loop can pass 65535; a WORD would wrap and never reach
  // the bound. The cast turns 65536 into 0, and the last number, 65563, into 27. That makes 63
  // newer numbers, one too few to forget 65500.
  for (uint32_t s = 65501; s < 65500u + 64; ++s) EXPECT_TRUE(session().isNewSeq(static_cast<WORD>(s)));
  EXPECT_FALSE(session().isNewSeq(65500));
  EXPECT_TRUE(session().isNewSeq(static_cast<WORD>(65500 + 64)));  // = 28 after the wrap
  // Number 28 has now displaced 65500, so it counts as new again.
  EXPECT_TRUE(session().isNewSeq(65500));
}

TEST_F(SessionTest, UnacknowledgedRequestIsResentEveryThreeSecondsAndGivenUpAfterFive) {
  struct Case {
    WORD command;
    bool lostSession;  // the log-in's give-up ends the session; others tell their window
  };
  // The same timetable is run for an ordinary request and for the log-in, as they differ just in
  // who is told at the end.
  for (const Case c : {Case{0x0003, false}, Case{UDP_LOGIN, true}}) {
    imserver::Switches quiet;
    quiet.acknowledge = false;
    server.SetSwitches(quiet);
    link->connects.clear();
    link->sendErrors.clear();
    Connect();
    // Connecting reports true by itself; clearing again leaves just what the give-up reports.
    link->connects.clear();
    Waiter waiter;
    const WORD seq = session().sendPacket(session().createPacket(c.command));
    waiter.seq = seq;
    ASSERT_TRUE(WaitFor([&] { return Count(c.command, seq) == 1; }));

    session().checkSendQueue();  // not yet due
    plat::TestClock::Advance(2000);
    session().checkSendQueue();  // still not due
    // The clock stands at 2000 ms here. Each round adds 1000, resends, then adds 2000: the resends
    // fall at 3000, 6000, 9000, 12000 and 15000, and the loop ends at 17000.
    for (int resend = 1; resend <= 5; ++resend) {
      plat::TestClock::Advance(1000);
      session().checkSendQueue();
      ASSERT_TRUE(WaitFor([&] { return Count(c.command, seq) == 1 + resend; })) << resend;
      plat::TestClock::Advance(2000);
    }
    // At 18000 the request is due for the sixth time, but its five resends are spent, so it is
    // removed from the queue and not sent again.
    plat::TestClock::Advance(1000);
    session().checkSendQueue();
    EXPECT_TRUE(session().getSendQueue().empty());
    if (c.lostSession) {
      // For the log-in the link hears that the connection is lost, and the window waiting for that
      // number is not told.
      EXPECT_EQ(link->connects, std::vector<bool>{false});
      EXPECT_TRUE(waiter.errors.empty());
    } else {
      EXPECT_TRUE(link->connects.empty());
      // Here both the link and the waiting window get the number, and the session stays up.
      EXPECT_EQ(link->sendErrors, std::vector<DWORD>{seq});
      EXPECT_EQ(waiter.errors, std::vector<DWORD>{seq});
    }
    testing_support::PumpFor(20);
    // The first sending and five resends.
    EXPECT_EQ(Count(c.command, seq), 6);
  }
}

TEST_F(SessionTest, ThreeUnansweredKeepAlivesLoseTheSessionAndAnyAcceptedPacketResetsTheCount) {
  imserver::Switches s;
  s.answerKeepAlive = false;
  server.SetSwitches(s);
  Connect();
  link->connects.clear();

  // Sends n keep-alives together, then runs them to their end: five passes resend them and the
  // sixth gives them up, which adds n to the failure count.
  auto giveUpKeepAlives = [&](int n) {
    for (int i = 0; i < n; ++i) session().sendKeepAlive();
    for (int pass = 0; pass < 6; ++pass) ResendPass();
  };
  giveUpKeepAlives(2);
  EXPECT_EQ(session().getKeepAliveFailures(), 2u);
  EXPECT_TRUE(link->connects.empty());
  EXPECT_EQ(probes, 4);  // second and fourth resend of each keep-alive

  ServerSends(Cat({Header(1, 0, kSession, 0x0777, 1, 0)}));
  // The packet is of an unknown command, yet being accepted is enough to set the count back to 0.
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 1; }));
  EXPECT_EQ(session().getKeepAliveFailures(), 0u);

  // Two more failures would make four without the reset above. The session survives them, and the
  // one after them is the third in a row.
  giveUpKeepAlives(2);
  EXPECT_TRUE(link->connects.empty());
  giveUpKeepAlives(1);
  EXPECT_EQ(link->connects, std::vector<bool>{false});
  // The count is not cleared by the loss, so a fourth failure reports it once more.
  giveUpKeepAlives(1);  // and again for every further one
  EXPECT_EQ(link->connects, (std::vector<bool>{false, false}));
}

TEST_F(SessionTest, KeepAliveReplyIsReadOnReceiptAndNotReportedTwice) {
  server.SetKeepAliveReply(321, {0x0A000001, 0x0A000002});
  Connect();
  const WORD seq = session().sendKeepAlive();
  // The reply names the request in its check field, which takes the keep-alive off the queue.
  // Nothing has been dispatched yet, so the values read below were set on receipt.
  ASSERT_TRUE(WaitFor([&] { return session().getSendQueue().empty(); }));
  EXPECT_EQ(session().getOnlineCount(), 321u);
  ASSERT_EQ(link->serverLists.size(), 1u);
  EXPECT_EQ(link->serverLists[0], (std::vector<DWORD>{0x0A000001, 0x0A000002}));

  // Still handed over (seq 0 keep-alive reply), but the dispatcher adds nothing.
  ASSERT_EQ(link->queuedPacketCount(), 1u);
  // Dispatching still sets the last acknowledged number, but it must not add a second server list.
  link->processNextPacket();
  EXPECT_EQ(session().getLastAckSeq(), seq);
  EXPECT_EQ(link->serverLists.size(), 1u);
  EXPECT_EQ(session().getOnlineCount(), 321u);

  // A reply that acknowledges nothing is read by the dispatcher instead.
  ServerSends(Cat({Header(1, 0, kSession, 0x0006, 0, 0), Be32(7), Be32(0x0B000001)}));
  // With a check of 0 the packet answers no request, so receipt alone changes nothing: the list
  // count is still 1 until the dispatcher runs. The body is the online count followed by the
  // server addresses.
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 1; }));
  EXPECT_EQ(link->serverLists.size(), 1u);
  link->processNextPacket();
  EXPECT_EQ(session().getOnlineCount(), 7u);
  ASSERT_EQ(link->serverLists.size(), 2u);
  EXPECT_EQ(link->serverLists[1], std::vector<DWORD>{0x0B000001});
}

TEST_F(SessionTest, ServerAckRemovesTheRequestAndTellsItsWindow) {
  // The double must stay silent, or its own acknowledgement would arrive before the one built by
  // hand.
  imserver::Switches quiet;
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  Connect();
  Waiter waiter;
  waiter.seq = session().sendPacket(session().createPacket(0x0003));
  // An acknowledgement has seq 0 here and names the request in its check field.
  ServerSends(Header(1, 0, kSession, 0x0001, 0, static_cast<uint16_t>(waiter.seq)));
  ASSERT_TRUE(WaitFor([&] { return !waiter.acks.empty(); }));
  EXPECT_TRUE(session().getSendQueue().empty());
  EXPECT_EQ(waiter.acks, std::vector<DWORD>{waiter.seq});
  // Again: nothing queued any more, ignored; never acknowledged back or queued.
  ServerSends(Header(1, 0, kSession, 0x0001, 0, static_cast<uint16_t>(waiter.seq)));
  // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong
  // reaction time to show.
  testing_support::PumpFor(30);
  EXPECT_EQ(waiter.acks.size(), 1u);
  EXPECT_EQ(link->queuedPacketCount(), 0u);

  // A reply of another command that names a request removes it and is kept.
  const WORD second = session().sendPacket(session().createPacket(0x0003));
  // Seq 3 is the server's own number and the check is the request's. One packet thus does two
  // jobs: it takes the request off the queue and is itself queued for the dispatcher.
  ServerSends(Header(1, 0, kSession, 0x0777, 3, second));
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 1; }));
  EXPECT_TRUE(session().getSendQueue().empty());
  link->processNextPacket();
  EXPECT_EQ(session().getLastAckSeq(), second);
}

// A link whose add-friend handler notes the request number it would route by.
class AckReadingLink : public RecordingLink {
 public:
  // The number is read inside the handler, since it belongs to the packet being dispatched and the
  // next one replaces it.
  void onAddFriendReply(DWORD uin, BYTE) override { seen.emplace_back(uin, session->getLastAckSeq()); }
  std::vector<std::pair<DWORD, WORD>> seen;
};

TEST_F(SessionTest, EachQueuedReplyIsHandledWithTheNumberOfTheRequestItAnswers) {
  // The fixture's link has no such handler, so it is dropped and the steps of SetUp are repeated
  // on a new one. The double keeps running with its account.
  link.reset();
  auto reading = std::make_unique<AckReadingLink>();
  // Kept because link has the base type and cannot reach seen. The fixture owns the object, so the
  // pointer holds until TearDown.
  AckReadingLink* readingLink = reading.get();
  link = std::move(reading);
  link->ownUser.uin = kUin;
  link->ownUser.passwordDigest = imserver::ImServerDouble::Digest("password");
  link->initUser("/tmp/");
  session().setServerPort(server.Port());
  session().setServerProbe([](const std::string&) { return DWORD{0}; });
  imserver::Switches quiet;
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  Connect();

  std::vector<WORD> requests;
  for (int i = 0; i < 3; ++i) requests.push_back(session().sendPacket(session().createPacket(0x0003)));
  // Three replies arrive before the window's thread handles the first.
  for (int i = 0; i < 3; ++i)
    ServerSends(Cat({Header(1, 0, kSession, UDP_SRV_ADD_FRIEND_REPLY, static_cast<uint16_t>(40 + i), requests[i]),
                     Be32(20001 + i), Bytes{1}}));
  // With all three waiting, a number kept from the last receipt would be requests[2] for each of
  // them. The number must therefore travel with the packet.
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 3; }));
  for (int i = 0; i < 3; ++i) link->processNextPacket();
  EXPECT_EQ(readingLink->seen, (std::vector<std::pair<DWORD, WORD>>{
                                   {20001, requests[0]}, {20002, requests[1]}, {20003, requests[2]}}));
}

TEST_F(SessionTest, DatagramsThatFailTheAcceptRulesAreDroppedWithoutAcknowledgement) {
  Connect();
  // The strangers below need the client's own port, since they send to its socket directly and not
  // through the double.
  const WORD clientPort = session().getLocalPort();
  ASSERT_NE(clientPort, 0);
  const sockaddr_in client = plat::net::MakeAddr(plat::net::inet_addr("127.0.0.1"), clientPort);

  testing_support::UdpResponder otherHost, otherPort;
  ASSERT_TRUE(otherHost.Start("127.0.0.2"));
  ASSERT_TRUE(otherPort.Start("127.0.0.1"));
  // Built from iterators, so the zero bytes of a header do not cut the string short.
  auto str = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  otherHost.SendTo(client, str(Header(1, 0, kSession, 0x0777, 11, 0)));  // another address
  otherPort.SendTo(client, str(Header(1, 0, kSession, 0x0777, 12, 0)));  // the server's address, another port
  ServerSends(Header(1, 0, kSession + 1, 0x0777, 13, 0));                 // another session
  ServerSends(Header(2, 0, kSession, 0x0777, 14, 0));                     // another version
  ServerSends(Bytes(19, 0));                                              // short
  ServerSends(Header(1, 0, kSession, 0x0777, 0, 0));                      // seq 0, not a keep-alive reply
  // The good packet marks the end: the double sends it after its bad ones, so its acknowledgement
  // tells when to look at the result.
  ServerSends(Header(1, 0, kSession, 0x0777, 15, 0));                     // a good one, last
  ASSERT_TRUE(WaitFor([&] { return Count(0x0001, 15) == 1; }));
  testing_support::PumpFor(30);

  for (uint16_t s : {11, 12, 13, 14}) EXPECT_EQ(Count(0x0001, s), 0) << s;
  // The short datagram and the one with seq 0 have no number to look for above; the single queued
  // packet shows that they were dropped too.
  EXPECT_EQ(link->queuedPacketCount(), 1u);
  EXPECT_EQ(otherHost.ReceivedCount() + otherPort.ReceivedCount(), 0u);
}

TEST_F(SessionTest, UnknownCommandsAreAcknowledgedAndDroppedByTheDispatcher) {
  Connect();
  ServerSends(Cat({Header(1, 0, kSession, 0x0777, 21, 0), Bytes{1, 2, 3}}));
  // The acknowledgement and the queueing are separate effects of one receipt, so the test waits
  // for both.
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 1 && Count(0x0001, 21) == 1; }));
  // The caller owns the packet it takes and deletes it after dispatching.
  UdpInPacket* p = link->takeNextPacket();
  ASSERT_NE(p, nullptr);
  // An unknown command still returns true, but no handler of the link is called.
  EXPECT_TRUE(session().dispatchPacket(*p));
  delete p;
  EXPECT_TRUE(link->calls.empty());
  EXPECT_TRUE(link->serverLists.empty());
}

TEST_F(SessionTest, LogoutIsSentOnceAndNothingQueuedIsEverResent) {
  imserver::Switches quiet;
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  Connect();
  link->ownUser.status = 0;
  const WORD pending = session().sendPacket(session().createPacket(0x0003));
  link->setOffline();
  link->setOffline();
  // The logout takes the number right after the pending request.
  ASSERT_TRUE(WaitFor([&] { return Count(UDP_LOGOUT, pending + 1) == 1; }));
  // Seven passes, one more than an unacknowledged request needs to be resent five times and given
  // up.
  for (int i = 0; i < 7; ++i) ResendPass();
  testing_support::PumpFor(30);
  EXPECT_EQ(Count(UDP_LOGOUT, pending + 1), 1);
  EXPECT_EQ(Count(0x0003, pending), 1);
  EXPECT_TRUE(link->sendErrors.empty());
}

TEST_F(SessionTest, SequenceWrapsToZeroAndARequestCarryingZeroCanOnlyBeGivenUp) {
  imserver::Switches quiet;
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  Connect();
  // After a reset the requests carry 2, 3, ... 65535; the next one wraps to 0.
  for (int i = 0; i < 65533; ++i) delete session().createPacket(0x0003);
  // The 65533 packets made and deleted above took the numbers 2 to 65534, as creating a packet
  // uses up its number even if it is never sent.
  UdpOutPacket* last = session().createPacket(0x0003);
  EXPECT_EQ(last->seq, 65535);
  delete last;
  const WORD seq = session().sendPacket(session().createPacket(0x0003));
  EXPECT_EQ(seq, 0);

  // A check field of 0 names no request: nothing is removed.
  ServerSends(Header(1, 0, kSession, 0x0001, 0, 0));
  testing_support::PumpFor(30);
  // The queued request carries 0 as well, but 0 in a check field means "no request", so it cannot
  // be acknowledged this way.
  ASSERT_EQ(session().getSendQueue().size(), 1u);

  for (int pass = 0; pass < 6; ++pass) ResendPass();
  EXPECT_TRUE(session().getSendQueue().empty());
  // Giving up works as for other requests; the number reported is 0.
  EXPECT_EQ(link->sendErrors, std::vector<DWORD>{0});
  ASSERT_TRUE(WaitFor([&] { return Count(0x0003, 0) == 6; }));
}

TEST_F(SessionTest, AServerFoundByAKeepAliveReprobeTakesOverTheSession) {
  imserver::Switches quiet;
  quiet.acknowledge = false;
  quiet.answerKeepAlive = false;
  server.SetSwitches(quiet);
  imserver::ImServerDouble other;
  other.SetSwitches(quiet);
  // The second double takes the same port on another loopback address, because the probe returns
  // just an address.
  ASSERT_TRUE(other.Start(server.Port(), "127.0.0.2"));
  session().setServerProbe([this](const std::string&) {
    ++probes;
    return static_cast<DWORD>(plat::net::inet_addr("127.0.0.2"));
  });
  Connect();
  const DWORD session0 = session().getSessionId();
  // Neither double acknowledges or answers it, so it stays queued and reaches its second resend.
  const WORD keepAlive = session().sendKeepAlive();
  ResendPass();  // first resend: same server
  ASSERT_TRUE(WaitFor([&] { return Count(UDP_KEEPALIVE, keepAlive) == 2; }));
  EXPECT_EQ(probes, 0);
  ResendPass();  // second resend: re-probe, then sent to the server it found
  EXPECT_EQ(probes, 1);
  ASSERT_TRUE(WaitFor([&] { return other.HasClient(); }));
  EXPECT_EQ(session().getServerAddress(), "127.0.0.2");
  // Moving to another server keeps the session id, which is why packets from the new double with
  // kSession are accepted.
  EXPECT_EQ(session().getSessionId(), session0);

  // The new server is heard; the old one no longer is.
  server.SendRaw(Header(1, 0, kSession, 0x0777, 41, 0));
  other.SendRaw(Header(1, 0, kSession, 0x0777, 42, 0));
  // Both packets are well formed and carry the right session, so the sender's address alone
  // decides which one is queued.
  ASSERT_TRUE(WaitFor([&] { return link->queuedPacketCount() == 1; }));
  testing_support::PumpFor(30);
  EXPECT_EQ(link->queuedPacketCount(), 1u);
  UdpInPacket* p = link->takeNextPacket();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getSeq(), 42);
  delete p;
  // The old server's packet is not acknowledged either.
  EXPECT_EQ(Count(0x0001, 41), 0);
}

TEST_F(SessionTest, DroppedAndAcknowledgedPacketsLeaveTheirLinesOnStandardOutput) {
  imserver::Switches quiet;
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  Connect();
  const WORD queued = session().sendPacket(session().createPacket(0x0003));
  struct Case {
    Bytes datagram;
    std::string line;
  };
  // The rows run in order against one queued request. Number 77 matches nothing in the queue and
  // is ignored; the last row names the real request and so empties the queue for the check at the
  // end. The short datagram is dropped without a line.
  const Case cases[] = {
      {Bytes(19, 0), ""},
      {Header(2, 0, kSession, 0x0777, 3, 0), "can not process packets of version 2\n"},
      {Header(1, 0, kSession + 1, 0x0777, 3, 0), "packet does not belong to this session.\n"},
      {Header(1, 0, kSession, 0x0001, 0, 77), "ACK packet 77 is ignored\n"},
      {Header(1, 0, kSession, 0x0001, 0, queued), "packet " + std::to_string(queued) + " is ACKed\n"},
  };
  for (const Case& c : cases) {
    // The packet is handed to the session directly and not over the socket, so what is printed
    // falls inside the capture.
    auto* packet = new UdpInPacket;
    packet->setData(c.datagram.data(), static_cast<WORD>(c.datagram.size()));
    testing::internal::CaptureStdout();
    const bool kept = session().onPacketReceived(packet);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_FALSE(kept);
    // A return of false leaves the packet with the caller, who must delete it; with true the
    // session would have kept it.
    if (!kept) delete packet;
  }
  EXPECT_TRUE(session().getSendQueue().empty());
}
