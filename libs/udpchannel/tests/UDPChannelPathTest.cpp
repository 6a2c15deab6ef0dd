// The channel's UDP side against sockets of the test that play the peer, the
// IM server's NAT-help port and the relay server, with datagrams built by hand.
// The test clock drives the channel's timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/core/Tick.h"
#include "platform/sys/Sync.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace chantest;
using testing_support::WaitFor;
typedef std::vector<uint8_t> Bytes;

// kUinA (100) and kUinB (200), as they travel big- and little-endian.
const Bytes kA_BE = {0, 0, 0, 100}, kB_BE = {0, 0, 0, 200};
const Bytes kA_LE = {100, 0, 0, 0}, kB_LE = {200, 0, 0, 0};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A direct datagram of the peer (kUinB) to the caller (kUinA).
Bytes PeerKeepAlive(uint8_t heard) { return Cat({{1, 1, heard, 0}, kB_BE, kA_BE}); }
Bytes PeerData(const Bytes& payload) { return Cat({{2, 1, 0, 0}, kB_BE, kA_BE, payload}); }

// A relay datagram: version 1, sender, peer, session, seq, command, 1, 0.
Bytes Relay(const Bytes& sender, const Bytes& peer, uint8_t session, uint16_t seq, uint8_t command,
            const Bytes& tail = {}) {
  return Cat({{0, 1}, sender, peer, {0, 0, 0, session}, {uint8_t(seq >> 8), uint8_t(seq)}, {command, 1, 0, 0}, tail});
}

class PathTest : public ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    ASSERT_EQ(peer.Create(0, "127.0.0.1"), 1);
    ASSERT_EQ(relay.Create(0, "127.0.0.1"), 1);
    ASSERT_EQ(relayData.Create(0, "127.0.0.1"), 1);
  }

  static uint16_t PortOf(IMUdpSocket& s) { return BoundPort(s); }

  // The next datagram on `s`, empty when none comes within `ms`.
  static Bytes Recv(IMUdpSocket& s, int ms = 3000, sockaddr_in* from = nullptr) {
    if (plat::net::WaitReadable(s.GetSocket(), static_cast<DWORD>(ms)) != 1) return {};
    char buffer[2048];
    const int n = s.RecvFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(from));
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
  }
  // Everything that arrives on `s` until it stays quiet for `quietMs`.
  static std::vector<Bytes> RecvAll(IMUdpSocket& s, int quietMs = 150) {
    std::vector<Bytes> out;
    for (Bytes b = Recv(s, quietMs); !b.empty(); b = Recv(s, quietMs)) out.push_back(b);
    return out;
  }
  static void SendTo(IMUdpSocket& from, const Bytes& bytes, uint16_t port, uint32_t ipHost = 0x7F000001) {
    const sockaddr_in to = plat::net::MakeAddr(htonl(ipHost), port);
    from.SendTo(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                reinterpret_cast<const sockaddr*>(&to));
  }

  // The caller's channel, accepted by a peer that announced 127.0.0.1 and the
  // port of `peer`, with what it punched and sent to the NAT-help port drained.
  CUDPChannel* AcceptedCaller() {
    CUDPChannel* channel = MakeCaller();
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    channel->Call(xml, seq);
    CMarkup accept(("<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>" + std::to_string(PortOf(peer)) +
                    "</PORT><IP>127.0.0.1</IP><SESSION>12</SESSION></CMDID>")
                       .c_str());
    Manager().HandleXMLMessage(kUinB, accept);
    EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
    EXPECT_EQ(RecvAll(peer).size(), 5u);  // the punch toward the announced address
    RecvAll(natHelp);
    return channel;
  }

  // The handshake played by hand: the channel ends connected to `peer`.
  CUDPChannel* ConnectedCaller() {
    CUDPChannel* channel = AcceptedCaller();
    SendTo(peer, PeerKeepAlive(0), static_cast<uint16_t>(channel->getPort()));
    EXPECT_EQ(Recv(peer), Cat({{1, 1, 1, 0}, kA_BE, kB_BE}));  // heard now
    SendTo(peer, PeerKeepAlive(1), static_cast<uint16_t>(channel->getPort()));
    EXPECT_TRUE(WaitFor([&] { return channel->GetState() == CUDPChannel::STATE_CONNECTED; }));
    RecvAll(peer);
    RecvAll(natHelp);
    return channel;
  }

  // The caller's channel after notice 210 named the relay socket; the create drained.
  CUDPChannel* RelayingCaller() {
    CUDPChannel* channel = AcceptedCaller();
    Manager().HandleNATMessage(kUinB, channel->GetSessionID(), 0x7F000001, PortOf(relay), 210);
    EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_RELAY);
    EXPECT_EQ(Recv(relay).size(), 20u);
    return channel;
  }

  // The relay's success naming `relayData` as the data port; connected after it.
  void RelaySucceeds(CUDPChannel* channel) {
    const uint16_t port = PortOf(relayData);
    SendTo(relay, Relay(kB_BE, kA_BE, 0, 0, 5, {uint8_t(port >> 8), uint8_t(port)}),
           static_cast<uint16_t>(channel->getPort()));
    ASSERT_TRUE(WaitFor([&] { return channel->GetState() == CUDPChannel::STATE_CONNECTED; }));
    EXPECT_EQ(Recv(relayData), Relay(kA_BE, kB_BE, 0, 0, 1));  // its keep-alive, to the data port
  }

  void Advance(DWORD ms) { plat::TestClock::Advance(ms); }

  plat::ScopedTestClock clock{50000};
  IMUdpSocket peer, relay, relayData;
};

TEST_F(PathTest, HandshakeConfirmsBothWaysThenReportsTheGateStatus) {
  CUDPChannel* channel = AcceptedCaller();
  SendTo(peer, PeerKeepAlive(0), static_cast<uint16_t>(channel->getPort()));
  // Heard: five keep-alives carrying the heard flag, the phase confirming.
  const std::vector<Bytes> heard = RecvAll(peer);
  ASSERT_EQ(heard.size(), 5u);
  for (const Bytes& b : heard) EXPECT_EQ(b, Cat({{1, 1, 1, 0}, kA_BE, kB_BE}));
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
  // A peer that has not heard us yet does not complete it.
  SendTo(peer, PeerKeepAlive(0), static_cast<uint16_t>(channel->getPort()));
  EXPECT_TRUE(RecvAll(peer).empty());
  SendTo(peer, PeerKeepAlive(1), static_cast<uint16_t>(channel->getPort()));
  ASSERT_TRUE(WaitFor([&] {
    return channel->GetState() == CUDPChannel::STATE_CONNECTED && EndpointOf(channel)->Reports().back() == "OnEstablished 200";
  }));
  // Gate status 1: version 5, command 211, status 1.
  EXPECT_EQ(Recv(natHelp), Cat({{0x33, 0x31, 5, 211}, kA_LE, kB_LE, {0, 12, 1, 0x66}}));
  // Timer 1 keeps the path open every second.
  Advance(1001);
  EXPECT_EQ(Recv(peer), Cat({{1, 1, 1, 0}, kA_BE, kB_BE}));
}

TEST_F(PathTest, DirectPayloadLimitAndTheShortestDataDatagram) {
  CUDPChannel* channel = ConnectedCaller();
  std::vector<char> payload(1389, 'x');
  channel->SendData(payload.data(), 1388);
  const Bytes got = Recv(peer);
  ASSERT_EQ(got.size(), 1400u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 12), Cat({{2, 1, 0, 0}, kA_BE, kB_BE}));
  channel->SendData(payload.data(), 1389);
  EXPECT_TRUE(Recv(peer, 300).empty());

  // Twelve bytes carry no payload: dropped. Thirteen deliver one byte.
  SendTo(peer, PeerData({}), static_cast<uint16_t>(channel->getPort()));
  SendTo(peer, PeerData({'Q'}), static_cast<uint16_t>(channel->getPort()));
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->Reports().back() == "OnReceiverData 200"; }));
  EXPECT_EQ(EndpointOf(channel)->LastDoc(), "Q");
  const auto reports = EndpointOf(channel)->Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "OnReceiverData 200"), 1);
}

TEST_F(PathTest, OnlyThePeerIsHeardOnTheDirectPath) {
  CUDPChannel* channel = ConnectedCaller();
  IMUdpSocket stranger;
  ASSERT_EQ(stranger.Create(0, "127.0.0.1"), 1);
  const uint16_t port = static_cast<uint16_t>(channel->getPort());
  const struct {
    IMUdpSocket* from;
    Bytes datagram;
  } dropped[] = {
      {&stranger, PeerData({'S'})},                               // the peer's uins from elsewhere
      {&peer, Cat({{2, 1, 0, 0}, {0, 0, 0, 201}, kA_BE, {'U'}})},  // another sender
      {&peer, Cat({{2, 1, 0, 0}, kB_BE, {0, 0, 0, 101}, {'R'}})},  // another receiver
      {&peer, Cat({{3, 1, 0, 0}, kB_BE, kA_BE, {'K'}})},           // another kind
  };
  for (const auto& d : dropped) SendTo(*d.from, d.datagram, port);
  SendTo(peer, PeerData({'P'}), port);
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->Reports().back() == "OnReceiverData 200"; }));
  EXPECT_EQ(EndpointOf(channel)->LastDoc(), "P");
  const auto reports = EndpointOf(channel)->Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "OnReceiverData 200"), 1);
  // A keep-alive from elsewhere neither moves the data address nor keeps the link.
  SendTo(stranger, PeerKeepAlive(1), port);
  SendTo(peer, PeerData({'M'}), port);  // handled after the keep-alive
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->LastDoc() == "M"; }));
  EXPECT_EQ(ntohs(UDPChannelTestPeer::PeerDataAddr(channel).sin_port), PortOf(peer));
}

TEST_F(PathTest, KeepAliveSourceMovesTheDataAddressOnlyBeforeTheConnection) {
  CUDPChannel* channel = AcceptedCaller();
  IMUdpSocket moved;
  ASSERT_EQ(moved.Create(0, "127.0.0.1"), 1);
  SendTo(peer, PeerKeepAlive(0), static_cast<uint16_t>(channel->getPort()));
  RecvAll(peer);
  SendTo(moved, PeerKeepAlive(1), static_cast<uint16_t>(channel->getPort()));
  ASSERT_TRUE(WaitFor([&] { return channel->GetState() == CUDPChannel::STATE_CONNECTED; }));
  EXPECT_EQ(ntohs(UDPChannelTestPeer::PeerDataAddr(channel).sin_port), PortOf(moved));
  SendTo(peer, PeerKeepAlive(1), static_cast<uint16_t>(channel->getPort()));
  SendTo(moved, PeerData({'M'}), static_cast<uint16_t>(channel->getPort()));  // handled after it
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->LastDoc() == "M"; }));
  char byte = 'z';
  channel->SendData(&byte, 1);
  EXPECT_EQ(Recv(moved).size(), 13u);
  EXPECT_EQ(ntohs(UDPChannelTestPeer::PeerDataAddr(channel).sin_port), PortOf(moved));
}

TEST_F(PathTest, KeepAlivesAtIdleCalledOrEndedChannelsOnlyRestartTheLinkTimeOut) {
  for (int state : {CUDPChannel::STATE_IDLE, CUDPChannel::STATE_CALLED, CUDPChannel::STATE_ENDED}) {
    CUDPChannel* channel = MakeCaller();
    UDPChannelTestPeer::SetState(channel, state);
    SendTo(peer, PeerKeepAlive(1), static_cast<uint16_t>(channel->getPort()));
    SendTo(peer, PeerKeepAlive(0), static_cast<uint16_t>(channel->getPort()));
    EXPECT_TRUE(RecvAll(peer, 300).empty()) << state;
    EXPECT_EQ(channel->GetState(), state);
    EXPECT_EQ(UDPChannelTestPeer::Phase(channel), CUDPChannel::PHASE_PROBING);
    // The link time-out runs now: 10 s later the channel turns to the relay.
    Advance(10001);
    ASSERT_TRUE(WaitFor([&] { return UDPChannelTestPeer::RelayMode(channel) == 1; })) << state;
    endpoints.clear();
  }
}

TEST_F(PathTest, TheCallGateGoesOutThreeTimesThenStops) {
  CUDPChannel* channel = MakeCaller();
  CMarkup xml("<CMDID/>");
  unsigned long seq = 0;
  channel->Call(xml, seq);
  CMarkup accept("<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>4100</PORT><SESSION>12</SESSION></CMDID>");
  Manager().HandleXMLMessage(kUinB, accept);
  const Bytes gate = Cat({{0x33, 0x31, 1, 100}, kA_LE, kB_LE, {0, 12, 0, 0x66}});
  EXPECT_EQ(Recv(natHelp), gate);
  for (int resend = 0; resend < 2; ++resend) {
    EXPECT_TRUE(Recv(natHelp, 500).empty());
    Advance(3001);
    EXPECT_EQ(Recv(natHelp), gate) << resend;
  }
  // Given up after the third; the link time-out's gate status is all that follows.
  for (int pass = 0; pass < 2; ++pass) {
    Advance(3001);
    for (const Bytes& b : RecvAll(natHelp, 800)) EXPECT_NE(b[3], 100) << pass;
  }
  EXPECT_FALSE(UDPChannelTestPeer::HasPending(channel, 100));
}

TEST_F(PathTest, NoAddressAndNoContactPunchesNothingAContactAddressIsPunched) {
  for (DWORD contact : {0u, 0x7F000001u}) {
    host->contactAddress = contact;
    CUDPChannel* channel = MakeCaller();
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    channel->Call(xml, seq);
    CMarkup accept(("<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>" + std::to_string(PortOf(peer)) +
                    "</PORT><SESSION>12</SESSION></CMDID>")
                       .c_str());
    Manager().HandleXMLMessage(kUinB, accept);
    EXPECT_EQ(RecvAll(peer).size(), contact ? 5u : 0u) << contact;
    RecvAll(natHelp);
    endpoints.clear();
  }
}

TEST_F(PathTest, TheCalleeNeverSendsTheCallGateNorAFailedGateStatus) {
  Manager().SetMyUin(kUinB);  // the callee's client
  CMarkup call("<CMDID VENDER=\"IPVOICE\"><TYPE>CALL</TYPE><PORT>4100</PORT><SESSION>12</SESSION></CMDID>");
  Manager().HandleXMLMessage(kUinA, call);
  CUDPChannel* callee = Callee();
  ASSERT_NE(callee, nullptr);
  CMarkup xml("<CMDID/>");
  unsigned long seq = 0;
  callee->Accept(xml, seq);
  CMarkup connect("<CMDID VENDER=\"IPVOICE\"><TYPE>CONNECT</TYPE><PORT>4100</PORT><SESSION>12</SESSION></CMDID>");
  Manager().HandleXMLMessage(kUinA, connect);
  Advance(10001);  // the first link time-out: relay mode, and no gate status
  // The mode changes first, the report follows on the timer thread.
  ASSERT_TRUE(WaitFor([&] {
    return UDPChannelTestPeer::RelayMode(callee) == 1 && EndpointOf(callee)->LastDoc() == "开始连接中转服务器";
  }));
  Advance(3001);
  EXPECT_TRUE(RecvAll(natHelp, 500).empty());
  EXPECT_EQ(callee->IsCaller(), 0);

  // The caller, at its first time-out, reports the failure: status 0.
  Manager().SetMyUin(kUinA);
  CUDPChannel* caller = MakeCaller();
  caller->Call(xml, seq);
  CMarkup accept("<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>4100</PORT><SESSION>12</SESSION></CMDID>");
  Manager().HandleXMLMessage(kUinB, accept);
  EXPECT_EQ(Recv(natHelp)[3], 100);
  Advance(10001);
  std::vector<Bytes> sent;
  ASSERT_TRUE(WaitFor([&] {
    for (const Bytes& b : RecvAll(natHelp, 50)) sent.push_back(b);
    return std::any_of(sent.begin(), sent.end(), [](const Bytes& b) { return b[3] == 211; });
  }));
  const uint8_t callerSession = caller->GetSessionID();
  EXPECT_EQ(*std::find_if(sent.begin(), sent.end(), [](const Bytes& b) { return b[3] == 211; }), Cat({{0x33, 0x31, 5, 211}, kA_LE, kB_LE, {callerSession, 12, 0, 0x66}}));
  // The second time-out while relaying gives up.
  Advance(10001);
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(caller)->LastDoc() == "超时,通讯中断"; }));
}

TEST_F(PathTest, NatNoticesPunchAnswerAndReport) {
  IMUdpSocket next;  // the port after the notice's, where the punch goes too
  const uint16_t base = static_cast<uint16_t>(FreePortRun(2));
  ASSERT_NE(base, 0);
  IMUdpSocket atBase;
  ASSERT_EQ(atBase.Create(base, "127.0.0.1"), 1);
  ASSERT_EQ(next.Create(base + 1, "127.0.0.1"), 1);

  CUDPChannel* channel = AcceptedCaller();  // peer port: the port of `peer`
  const unsigned char session = channel->GetSessionID();
  // First 201: one punch at the notice's address; then the accept-gate return.
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 201);
  EXPECT_EQ(RecvAll(atBase).size(), 5u);
  EXPECT_TRUE(RecvAll(next, 100).empty());
  EXPECT_EQ(Recv(natHelp), Cat({{0x33, 0x31, 1, 202}, kA_LE, kB_LE, {session, 12, 1, 0x66}}));
  // Second 201: three ports, the notice's, the next one and the announced one.
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 201);
  EXPECT_EQ(RecvAll(atBase).size(), 5u);
  EXPECT_EQ(RecvAll(next).size(), 5u);
  EXPECT_EQ(RecvAll(peer).size(), 5u);
  EXPECT_EQ(Recv(natHelp)[3], 202);
  // 202 punches the three as well; 100 punches one and answers with 201.
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 202);
  EXPECT_EQ(RecvAll(next).size(), 5u);
  EXPECT_TRUE(RecvAll(natHelp, 100).empty());
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 100);
  EXPECT_EQ(RecvAll(atBase).size(), 10u);  // 202's punch and 100's
  EXPECT_EQ(Recv(natHelp), Cat({{0x33, 0x31, 1, 201}, kA_LE, kB_LE, {session, 12, 0, 0x66}}));
  // 211 before the connection: failure. Other codes and session 255: nothing.
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 211);
  EXPECT_EQ(EndpointOf(channel)->LastDoc(), "连接失败");
  const size_t reports = EndpointOf(channel)->Reports().size();
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 99);
  Manager().HandleNATMessage(kUinB, 255, 0x7F000001, base, 211);
  EXPECT_EQ(EndpointOf(channel)->Reports().size(), reports);
}

TEST_F(PathTest, FixRelaySettingWaitsForTheManagerLock) {
  CUDPChannel* channel = AcceptedCaller();
  const unsigned char session = channel->GetSessionID();
  // Another thread (another process would do the same) holds the lock, as a
  // deletion does while it empties the session slot.
  std::mutex m;
  std::condition_variable cv;
  bool held = false, go = false;
  std::thread holder([&] {
    plat::NamedMutex lock("UDPChannelManager");
    lock.Lock(INFINITE);
    std::unique_lock<std::mutex> g(m);
    held = true;
    cv.notify_all();
    cv.wait(g, [&] { return go; });
    g.unlock();
    lock.Unlock();
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return held; });
  }
  std::thread fix([&] { Manager().FixRelaySetting(0x7F000001, PortOf(relay), session); });
  EXPECT_TRUE(Recv(relay, 400).empty());
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
  {
    std::lock_guard<std::mutex> g(m);
    go = true;
  }
  cv.notify_all();
  holder.join();
  fix.join();
  EXPECT_EQ(Recv(relay), Relay(kA_BE, kB_BE, 0, 2, 3));
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_RELAY);
}

TEST_F(PathTest, NatNoticesAboutAnotherUserAreIgnored) {
  const uint16_t base = static_cast<uint16_t>(FreePortRun(2));
  ASSERT_NE(base, 0);
  IMUdpSocket atBase, next;
  ASSERT_EQ(atBase.Create(base, "127.0.0.1"), 1);
  ASSERT_EQ(next.Create(base + 1, "127.0.0.1"), 1);
  CUDPChannel* channel = AcceptedCaller();
  const unsigned char session = channel->GetSessionID();
  const size_t reports = EndpointOf(channel)->Reports().size();
  // The channel's session, but a notice about user 300: no punch, no answer,
  // no relay, no report.
  for (unsigned char code : {100, 201, 202, 211, 210})
    Manager().HandleNATMessage(300, session, 0x7F000001, base, code);
  EXPECT_TRUE(RecvAll(atBase, 300).empty());
  EXPECT_TRUE(RecvAll(next, 100).empty());
  EXPECT_TRUE(RecvAll(peer, 100).empty());
  EXPECT_TRUE(RecvAll(natHelp, 100).empty());
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
  EXPECT_EQ(UDPChannelTestPeer::RelayMode(channel), 0);
  EXPECT_EQ(EndpointOf(channel)->Reports().size(), reports);
  // The same notice about the peer is heard.
  Manager().HandleNATMessage(kUinB, session, 0x7F000001, base, 100);
  EXPECT_EQ(RecvAll(atBase).size(), 5u);
  EXPECT_EQ(Recv(natHelp)[3], 201);
}

TEST_F(PathTest, NoticesAtAConnectedChannelReportSuccessAndStartNoRelay) {
  CUDPChannel* channel = ConnectedCaller();
  for (unsigned char code : {211, 210}) {
    Manager().HandleNATMessage(kUinB, channel->GetSessionID(), 0x7F000001, PortOf(relay), code);
    EXPECT_EQ(EndpointOf(channel)->LastDoc(), "连接成功") << int(code);
  }
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_CONNECTED);
  EXPECT_EQ(UDPChannelTestPeer::RelayMode(channel), 0);
  EXPECT_TRUE(RecvAll(relay, 200).empty());
}

TEST_F(PathTest, LinkTimeOutEndsAConnectedChannel) {
  CUDPChannel* channel = ConnectedCaller();
  Advance(10001);
  ASSERT_TRUE(WaitFor([&] {
    return channel->GetState() == CUDPChannel::STATE_ENDED && EndpointOf(channel)->Reports().back() == "OnDisconnect 200";
  }));
}

// The peer's DISCONNECT (handed over on the UI thread) and the link time-out
// (the timer thread) end the same connected channel at once: the endpoint
// hears of the end once. The test holds the channel lock meanwhile so both
// threads are inside the channel before either may end it.
TEST_F(PathTest, ADisconnectRacingTheLinkTimeOutIsReportedOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CUDPChannel* channel = ConnectedCaller();
    RecordingEndpoint* endpoint = EndpointOf(channel);
    ASSERT_EQ(channel->Lock(INFINITE), 1);
    // The time-out first: the timer thread takes it at its next tick.
    Advance(10001);
    std::this_thread::sleep_for(std::chrono::milliseconds(CUDPChannel::TIMER_GRANULARITY + 150));
    std::thread ui([&] {
      CMarkup end("<CMDID VENDER=\"IPVOICE\"><TYPE>DISCONNECT</TYPE></CMDID>");
      Manager().HandleXMLMessage(kUinB, end);
    });
    // Both threads reach the lock within these pauses; were they too short on
    // a busy machine, the test could only miss a double report, never invent one.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(channel->Unlock(0), 1);
    ui.join();
    // Whatever the timer thread was doing in the channel is over after this.
    UDPChannelTestPeer::StopTimer(channel);
    EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ENDED);
    const auto reports = endpoint->Reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "OnDisconnect 200"), 1);
    endpoints.clear();
    RecvAll(peer);
    RecvAll(natHelp);
  }
}

TEST_F(PathTest, RelayCreateCarriesSequenceTwoAndTheFirstDataThree) {
  CUDPChannel* channel = AcceptedCaller();
  Manager().HandleNATMessage(kUinB, channel->GetSessionID(), 0x7F000001, PortOf(relay), 210);
  EXPECT_EQ(EndpointOf(channel)->LastDoc(), "正在连接中转服务器");
  const Bytes create = Relay(kA_BE, kB_BE, 0, 2, 3);
  EXPECT_EQ(Recv(relay), create);
  // Unacknowledged, the create goes out again after 3 s ...
  Advance(3001);
  EXPECT_EQ(Recv(relay), create);
  // ... and not after the relay acknowledged it.
  SendTo(relay, Relay(kB_BE, kA_BE, 0, 2, 2), static_cast<uint16_t>(channel->getPort()));
  // Held under its sequence field read little-endian: 0x0200.
  ASSERT_TRUE(WaitFor([&] { return !UDPChannelTestPeer::HasPending(channel, 0x0200); }));
  Advance(3001);
  EXPECT_TRUE(Recv(relay, 600).empty());

  RelaySucceeds(channel);
  EXPECT_EQ(EndpointOf(channel)->Reports().back(), "OnEstablished 200");
  std::vector<char> payload(1381, 'r');
  channel->SendData(payload.data(), 1380);
  const Bytes data = Recv(relayData);
  ASSERT_EQ(data.size(), 1400u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 20), Relay(kA_BE, kB_BE, 0, 3, 8));
  channel->SendData(payload.data(), 1381);
  EXPECT_TRUE(Recv(relayData, 300).empty());
  // Timer 1 sends the relay keep-alive to the data port.
  Advance(1001);
  EXPECT_EQ(Recv(relayData), Relay(kA_BE, kB_BE, 0, 0, 1));
}

TEST_F(PathTest, SuccessBytes1F40MeanPort8000) {
  CUDPChannel* channel = RelayingCaller();
  SendTo(relay, Relay(kB_BE, kA_BE, 0, 0, 5, {0x1F, 0x40}), static_cast<uint16_t>(channel->getPort()));
  ASSERT_TRUE(WaitFor([&] { return channel->GetState() == CUDPChannel::STATE_CONNECTED; }));
  const sockaddr_in data = UDPChannelTestPeer::PeerDataAddr(channel);
  EXPECT_EQ(ntohs(data.sin_port), 8000);
  EXPECT_EQ(ntohl(data.sin_addr.s_addr), 0x7F000001u);
  EXPECT_EQ(EndpointOf(channel)->Reports().back(), "OnEstablished 200");
}

TEST_F(PathTest, TheRelayAcknowledgesSequencedDatagramsOnlyAndHearsOnlyThePeer) {
  CUDPChannel* channel = RelayingCaller();
  RelaySucceeds(channel);
  const uint16_t port = static_cast<uint16_t>(channel->getPort());
  SendTo(relayData, Relay(kB_BE, kA_BE, 0, 0, 1), port);  // keep-alive: no acknowledgement
  EXPECT_TRUE(Recv(relay, 300).empty());
  SendTo(relayData, Relay(kB_BE, kA_BE, 0, 7, 8, {'d'}), port);
  EXPECT_EQ(Recv(relay), Relay(kA_BE, kB_BE, 0, 7, 2));
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->Reports().back() == "OnReceiverData 200"; }));
  EXPECT_EQ(EndpointOf(channel)->LastDoc(), "d");

  // Data with other uins, or from anywhere but the relay, is dropped unanswered.
  IMUdpSocket stranger;
  ASSERT_EQ(stranger.Create(0, "127.0.0.1"), 1);
  SendTo(relayData, Relay({0, 0, 0, 201}, kA_BE, 0, 8, 8, {'u'}), port);
  SendTo(stranger, Relay(kB_BE, kA_BE, 0, 9, 8, {'s'}), port);
  SendTo(relayData, Bytes(19, 0), port);
  EXPECT_TRUE(Recv(relay, 300).empty());
  SendTo(relayData, Relay(kB_BE, kA_BE, 0, 11, 8, {'e'}), port);
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->LastDoc() == "e"; }));
  const auto reports = EndpointOf(channel)->Reports();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "OnReceiverData 200"), 2);
}

TEST_F(PathTest, RelayFailWhileStillRelayingIsIgnoredBreakWhenConnectedEnds) {
  CUDPChannel* channel = RelayingCaller();
  const uint16_t port = static_cast<uint16_t>(channel->getPort());
  SendTo(relay, Relay(kB_BE, kA_BE, 0, 0, 6, {0, 0, 0, 0, 0, 0}), port);
  SendTo(relay, Relay(kB_BE, kA_BE, 0, 0, 7, {0, 0}), port);
  SendTo(relay, Relay(kB_BE, kA_BE, 0, 0, 8, {'M'}), port);  // handled after them
  ASSERT_TRUE(WaitFor([&] { return EndpointOf(channel)->LastDoc() == "M"; }));
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_RELAY);
  // A second 210 while relaying starts nothing new.
  Manager().HandleNATMessage(kUinB, channel->GetSessionID(), 0x7F000001, PortOf(relay), 210);
  EXPECT_TRUE(Recv(relay, 200).empty());

  RelaySucceeds(channel);
  SendTo(relayData, Relay(kB_BE, kA_BE, 0, 0, 7, {0, 0}), port);
  // The state changes first, the report follows on the receive thread.
  ASSERT_TRUE(WaitFor([&] {
    return channel->GetState() == CUDPChannel::STATE_ENDED && EndpointOf(channel)->Reports().back() == "OnDisconnect 200";
  }));
  // The destroy command, with the next sequence number (the create took 2).
  EXPECT_EQ(Recv(relay), Relay(kA_BE, kB_BE, 0, 3, 4));
}

// Real endpoints end their call or transfer where the channel tells them it is
// over, on whichever of the channel's threads that report comes: the channel
// must survive being let go of there, and stop reporting at once. Each
// endpoint stays busy a while after letting go, so a channel freed before the
// thread in it has finished its pass is caught (the sanitizer build shows it).
TEST_F(PathTest, AnEndpointMayLetGoOfItsChannelInsideAReportOnTheChannelsOwnThreads) {
  unsigned char lastSession = CUDPChannelManager::NO_SESSION;  // of the case's channel
  auto callingCaller = [&] {
    CUDPChannel* channel = MakeCaller();
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    channel->Call(xml, seq);
    return channel;
  };
  const struct {
    const char* name;
    const char* releaseOn;
    std::function<CUDPChannel*()> bring;   // the channel just before the report
    std::function<void(uint16_t)> report;  // brings the report, given the channel's port
  } cases[] = {
      {"link time-out, timer thread", "OnDisconnect", [&] { return ConnectedCaller(); },
       [&](uint16_t) { Advance(10001); }},
      {"first time-out, timer thread", "OnFatalStatus 开始连接中转服务器", [&] { return AcceptedCaller(); },
       [&](uint16_t) { Advance(10001); }},
      {"relay break, receive thread", "OnDisconnect",
       [&] {
         CUDPChannel* channel = RelayingCaller();
         RelaySucceeds(channel);
         return channel;
       },
       [&](uint16_t port) { SendTo(relayData, Relay(kB_BE, kA_BE, 0, 0, 7, {0, 0}), port); }},
      {"received DISCONNECT, the thread that handed it over", "OnDisconnect", [&] { return ConnectedCaller(); },
       [&](uint16_t) {
         CMarkup end("<CMDID VENDER=\"IPVOICE\"><TYPE>Disconnect</TYPE></CMDID>");
         Manager().HandleXMLMessage(kUinB, end);
       }},
      {"relay success, receive thread", "OnFatalStatus 连接中转服务器成功", [&] { return RelayingCaller(); },
       [&](uint16_t port) {
         const uint16_t data = PortOf(relayData);
         SendTo(relay, Relay(kB_BE, kA_BE, 0, 0, 5, {uint8_t(data >> 8), uint8_t(data)}), port);
       }},
      {"received ACCEPT, the thread that handed it over", "OnAccept", callingCaller,
       [&](uint16_t) {
         CMarkup accept(("<CMDID VENDER=\"IPVOICE\"><TYPE>ACCEPT</TYPE><PORT>" + std::to_string(PortOf(peer)) +
                         "</PORT><IP>127.0.0.1</IP><SESSION>12</SESSION></CMDID>")
                            .c_str());
         Manager().HandleXMLMessage(kUinB, accept);
       }},
      {"notice 210, the thread that handed it over", "OnFatalStatus 正在连接中转服务器",
       [&] { return AcceptedCaller(); },
       [&](uint16_t) { Manager().HandleNATMessage(kUinB, lastSession, 0x7F000001, PortOf(relay), 210); }},
      {"notice 211, the thread that handed it over", "OnFatalStatus 连接失败", [&] { return AcceptedCaller(); },
       [&](uint16_t) { Manager().HandleNATMessage(kUinB, lastSession, 0x7F000001, PortOf(relay), 211); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUDPChannel* channel = c.bring();
    ASSERT_NE(channel, nullptr);
    RecordingEndpoint* endpoint = EndpointOf(channel);
    const unsigned char session = channel->GetSessionID();
    const uint16_t port = static_cast<uint16_t>(channel->getPort());
    const size_t sentBefore = host->SentCount();
    lastSession = session;
    endpoint->ReleaseOn(c.releaseOn, 100);
    c.report(port);
    ASSERT_TRUE(WaitFor([&] {
      const auto reports = endpoint->Reports();
      return std::find(reports.begin(), reports.end(), "released") != reports.end();
    }));
    // Let go of at once: no longer routed, its session free, and nothing
    // reported after the report that ended it.
    EXPECT_EQ(endpoint->GetChannel(), nullptr);
    EXPECT_EQ(UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("IPVOICE", kUinB)), nullptr);
    EXPECT_EQ(Manager().GetSessionHash(session), nullptr);
    EXPECT_EQ(endpoint->Reports().back(), "released");
    // Nor is the peer asked to open a path to it (CONNECT), nor a relay
    // opened for it.
    EXPECT_EQ(host->SentCount(), sentBefore);
    if (c.releaseOn == std::string("OnFatalStatus 正在连接中转服务器")) {
      EXPECT_TRUE(RecvAll(relay, 100).empty());
    }
    // The endpoint goes at once, while the channel's threads finish their pass.
    endpoints.erase(std::find_if(endpoints.begin(), endpoints.end(),
                                 [&](const std::unique_ptr<RecordingEndpoint>& e) { return e.get() == endpoint; }));
    // What still arrives at the old port finds no one to report to.
    SendTo(peer, PeerKeepAlive(1), port);
    Advance(1001);
    RecvAll(peer);
    RecvAll(relay);
    RecvAll(relayData);
    RecvAll(natHelp);
  }
  // The manager's release waits until the channels let go of are deleted.
  CUDPChannelManager::Release();
  factory = nullptr;
}

TEST_F(PathTest, BothSidesOfACallNameTheCallersSessionAtTheRelay) {
  Manager().SetMyUin(kUinB);  // the callee's client
  CMarkup call("<CMDID VENDER=\"IPVOICE\"><TYPE>CALL</TYPE><PORT>4100</PORT><SESSION>12</SESSION></CMDID>");
  Manager().HandleXMLMessage(kUinA, call);
  CUDPChannel* callee = Callee();
  ASSERT_NE(callee, nullptr);
  CMarkup xml("<CMDID/>");
  unsigned long seq = 0;
  callee->Accept(xml, seq);
  Manager().HandleNATMessage(kUinA, callee->GetSessionID(), 0x7F000001, PortOf(relay), 210);
  // The callee's own uin is kUinB; the session is the caller's, 12.
  EXPECT_EQ(Recv(relay), Relay(kB_BE, kA_BE, 12, 2, 3));
}

TEST_F(PathTest, DisconnectThroughTheRelaySendsTheDestroyCommand) {
  CUDPChannel* channel = RelayingCaller();
  RelaySucceeds(channel);
  unsigned long seq = 0;
  channel->Disconnect(seq);
  EXPECT_EQ(Recv(relay), Relay(kA_BE, kB_BE, 0, 3, 4));
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_DISCONNECTING);
}

}  // namespace
