// The command channel against the room server double on 127.0.0.1: header,
// sequence numbers, acknowledgements, filtering, resends, keep-alives and the
// silence time-out. Protocol timers run on the test clock; after moving the
// clock, Tick() wakes the receive loop and waits until its tick has run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"
#include "libs/chatroom/tests/RoomTestSupport.h"
#include "platform/core/Tick.h"
#include "platform/sys/Random.h"
#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using roomtest::Be32;
using roomtest::Bytes;
using roomtest::Cat;
using roomtest::Head;
using testing_support::WaitFor;

constexpr DWORD kStart = 5000000;
// 74565 in decimal, which is how the room appears in the recorded listener lines.
constexpr uint32_t kRoom = 0x00012345;
constexpr uint32_t kUser = 0x000186A1;
constexpr uint32_t kSession = 0x1235;  // the rand hook's 0x1234, plus one

class ChatChannelTest : public ::testing::Test {
 protected:
  // The clock is installed before the connection exists, so the channel's times count from kStart.
  // The listener is registered before the open to catch its first calls. The final wait matters
  // because the double can send to the client only once it has heard from it.
  void SetUp() override {
    plat::TestClock::Install(kStart);
    ConnectionManager::Instance()->RegistListen(&listener);
    ASSERT_TRUE(server.Start());
    conn = std::make_unique<roomtest::TestConnection>(kRoom, kUser);
    ASSERT_TRUE(conn->OpenCommandChannel(server.Port()));
    ASSERT_TRUE(WaitFor([&] { return server.HasClient(); }));
  }

  // The connection goes first, while the server, the listener and the test clock it may still use
  // are in place.
  void TearDown() override {
    conn.reset();
    server.Stop();
    ConnectionManager::Instance()->UnRegistListen(&listener);
    plat::TestClock::Uninstall();
  }

  ChatCmdChannel* channel() { return conn->Channel(); }

  // A datagram from the server for this client.
  static Bytes FromServer(uint16_t command, uint16_t sequence, uint16_t ack, const Bytes& body = {}) {
    // Head takes version, room, user, session, command, sequence and acknowledged sequence and
    // makes the 20 header bytes. Version 2 is the one the client accepts.
    return Cat(Head(2, kRoom, kUser, kSession, command, sequence, ack), body);
  }

  // 1537 is the message the channel reports for a datagram of another version.
  size_t VersionMessages() { return listener.CallsStartingWith("OnRoomMessage 74565 1537 0 0 0").size(); }

  // Two datagrams of another version wake the loop; when the second has been
  // looked at, the tick that followed the first is done.
  void Tick() {
    const size_t before = VersionMessages();
    // Version 3 is refused, so these datagrams wake the loop without counting as a sign of life.
    // The silence tests depend on that: an accepted datagram would put the time-out off.
    const Bytes other = Head(3, kRoom, kUser, kSession, 2, 0, 0);
    server.SendRaw(other);
    server.SendRaw(other);
    ASSERT_TRUE(WaitFor([&] { return VersionMessages() >= before + 2; }));
  }

  // Every datagram the client sent so far has reached the double.
  void ClientFence() {
    // Static, so the number goes on rising across calls and tests and each marker is new to the
    // double's record. That is why the wait below can ask for exactly one match. It relies on
    // datagrams arriving in the order they were sent.
    static WORD marker = 60000;
    ++marker;
    ASSERT_GT(channel()->SendAck(marker), 0);
    const Bytes ack = Head(2, kRoom, kUser, kSession, 2, 0, marker);
    ASSERT_TRUE(WaitFor([&] { return Count(ack) == 1; }));
  }

  size_t Count(const Bytes& datagram) {
    const std::vector<Bytes> all = server.Datagrams();
    return static_cast<size_t>(std::count(all.begin(), all.end(), datagram));
  }

  // An acknowledgement is command 2 with sequence 0 and the acknowledged number in the last header
  // field.
  size_t AcksOf(uint16_t sequence) { return Count(Head(2, kRoom, kUser, kSession, 2, 0, sequence)); }

  // Sends a valid numbered datagram and waits for its acknowledgement: all
  // that the double sent before it has been handled.
  void ServerFence(uint16_t sequence) {
    // The sequence must be new to the channel: a repeat would be acknowledged but not queued, and
    // the wait below would fail. Command 601 has no handler, so the fence has no effect beyond its
    // queue entry.
    server.SendRaw(FromServer(601, sequence, 0));
    // Acknowledged before it is queued: wait for both.
    ASSERT_TRUE(WaitFor([&] { return AcksOf(sequence) >= 1 && conn->HasQueued(sequence); }));
  }

  // Makes the session predictable: the hook gives 0x1234 and the channel adds one, which is
  // kSession.
  plat::ScopedRandHook randHook{[] { return 0x1234; }};
  roomtest::RecordingListener listener;
  roomserver::RoomServerDouble server;
  std::unique_ptr<roomtest::TestConnection> conn;
};

TEST_F(ChatChannelTest, OpenSendsTheHello) {
  EXPECT_EQ(channel()->GetSession(), kSession);
  // Version 2, room, user, session 0x1235, command 2, then sequence 0 and acknowledgement 0.
  const Bytes hello = {0x00, 0x02, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x86, 0xA1,
                       0x00, 0x00, 0x12, 0x35, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
  ASSERT_FALSE(server.Datagrams().empty());
  EXPECT_EQ(server.Datagrams().front(), hello);
}

TEST_F(ChatChannelTest, SequenceAfter65535IsOne) {
  // These packets are not sent, so the test owns and frees them. Making a packet is enough to use
  // up a sequence number.
  std::unique_ptr<UdpOutPacket> first(channel()->NewCommandPacket(768));
  ASSERT_TRUE(first);
  const Bytes expected = {0x00, 0x02, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x86, 0xA1,
                          0x00, 0x00, 0x12, 0x35, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(Bytes(first->getData(), first->getData() + first->getLength()), expected);
  for (int s = 2; s <= 65535; ++s) {
    std::unique_ptr<UdpOutPacket> p(channel()->NewCommandPacket(768));
    ASSERT_EQ(p->seq, s);
  }
  std::unique_ptr<UdpOutPacket> wrapped(channel()->NewCommandPacket(768));
  // Bytes 16 and 17 hold the sequence. After 65535 comes 1 and not 0, because 0 marks a datagram
  // without a sequence.
  EXPECT_EQ(wrapped->getData()[16], 0x00);
  EXPECT_EQ(wrapped->getData()[17], 0x01);
}

TEST_F(ChatChannelTest, ReliableCommandIsSentAndLeavesTheResendListWhenAcknowledged) {
  UdpOutPacket* packet = channel()->NewCommandPacket(599);
  packet->writeByte(1);
  // The answer is the sequence of the packet, here the first of this channel. The packet is the
  // channel's from now on, so the test does not free it.
  EXPECT_EQ(channel()->SendReliable(packet), 1);
  ASSERT_TRUE(WaitFor([&] { return Count(Cat(FromServer(599, 1, 0), Bytes{0x01})) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return channel()->GetPendingCount() == 0; }));
}

TEST_F(ChatChannelTest, AcknowledgementOfAnotherSequenceChangesNothing) {
  roomserver::Switches quiet;
  // The double must not acknowledge by itself, or the pending command would vanish before the
  // wrong number is tried.
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  ASSERT_EQ(channel()->SendReliable(channel()->NewCommandPacket(599)), 1);
  server.SendRaw(FromServer(2, 0, 999));
  // Proves that the acknowledgement of 999 has been handled before the pending count is read.
  // Without the fence the check could pass just because the datagram was still on its way.
  ServerFence(40);
  EXPECT_EQ(channel()->GetPendingCount(), 1u);
  server.SendRaw(FromServer(2, 0, 1));
  EXPECT_TRUE(WaitFor([&] { return channel()->GetPendingCount() == 0; }));
}

// One datagram and the three reactions expected to it: acknowledged, put in the queue, reported as
// another version. They are checked separately.
struct Arrival {
  const char* what;
  Bytes datagram;
  uint16_t sequence;
  bool acknowledged;
  bool queued;
  bool versionMessage;
};

TEST_F(ChatChannelTest, DatagramsAreAcceptedOnlyWithHeaderVersionAndSession) {
  const Bytes twenty = FromServer(601, 21, 0);
  const Arrival cases[] = {
      {"19 bytes", Bytes(twenty.begin(), twenty.begin() + 19), 21, false, false, false},
      {"20 bytes", FromServer(601, 22, 0), 22, true, true, false},
      {"other session", Head(2, kRoom, kUser, kSession + 1, 601, 23, 0), 23, false, false, false},
      {"other session, same room", Cat(Head(2, kRoom, 0, 0x7777, 768, 24, 0), Bytes{1, 2}), 24, false, false,
       false},
      {"other version", Head(1, kRoom, kUser, kSession, 601, 25, 0), 25, false, false, true},
      {"unsequenced command", FromServer(601, 0, 0), 0, false, false, false},
      {"room and user not compared", Head(2, 99, 98, kSession, 601, 26, 0), 26, true, true, false},
  };
  // Fences use 1001 and up, clear of the cases' own 21 to 26, so neither is taken for a repeat of
  // the other.
  uint16_t fence = 1000;
  for (const Arrival& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t versions = VersionMessages();
    conn->TakeQueued();
    server.SendRaw(c.datagram);
    ServerFence(++fence);
    // Sequence 0 cannot be counted: an acknowledgement of 0 has the same bytes as the hello sent
    // at the open.
    if (c.sequence != 0) {
      EXPECT_EQ(AcksOf(c.sequence), c.acknowledged ? 1u : 0u);
    }
    // The fence is queued as well, so 2 means the case and the fence, and 1 means the fence alone.
    EXPECT_EQ(conn->TakeQueued().size(), c.queued ? 2u : 1u);
    EXPECT_EQ(VersionMessages(), versions + (c.versionMessage ? 1 : 0));
  }
}

// The channel remembers the last 64 new sequences. With 30 and then 31 to 93 that is 1 + 63 = 64,
// so 30 is still known; 94 pushes it out and the next 30 counts as new. The repeats in between do
// not renew its place.
TEST_F(ChatChannelTest, RepeatIsAcknowledgedAgainButQueuedOnceUntil64NewerArrived) {
  server.SendRaw(FromServer(601, 30, 0));
  server.SendRaw(FromServer(601, 30, 0));
  // A repeat is acknowledged again because the sender may be repeating just because the first
  // acknowledgement was lost.
  ASSERT_TRUE(WaitFor([&] { return AcksOf(30) == 2; }));
  EXPECT_EQ(conn->TakeQueued().size(), 1u);

  for (uint16_t s = 31; s <= 93; ++s) server.SendRaw(FromServer(601, s, 0));
  server.SendRaw(FromServer(601, 30, 0));
  ASSERT_TRUE(WaitFor([&] { return AcksOf(30) == 3; }));
  EXPECT_EQ(conn->TakeQueued().size(), 63u);  // 31..93; 30 is still a repeat

  server.SendRaw(FromServer(601, 94, 0));
  server.SendRaw(FromServer(601, 30, 0));
  ASSERT_TRUE(WaitFor([&] { return AcksOf(30) == 4; }));
  EXPECT_EQ(conn->TakeQueued().size(), 2u);  // 94, and 30 once more
}

TEST_F(ChatChannelTest, CommandWithoutHandlerIsAcknowledgedQueuedAndDispatchedToNothing) {
  server.SendRaw(FromServer(601, 5, 0, Bytes{0xDE, 0xAD}));
  ASSERT_TRUE(WaitFor([&] { return Count(Bytes{0x00, 0x02, 0x00, 0x01, 0x23, 0x45, 0x00, 0x01, 0x86, 0xA1,
                                                0x00, 0x00, 0x12, 0x35, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05}) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return conn->GetRecvQueueSize() == 1; }));
  // Drops the calls recorded during the open, so that the check below sees only what ProcessPacket
  // causes.
  listener.Clear();
  conn->ProcessPacket(1);
  EXPECT_EQ(conn->GetRecvQueueSize(), 0u);
  EXPECT_TRUE(listener.Calls().empty());
}

struct SilenceCase {
  CHAT_CONN_STATUS status;
  const char* message;
  const char* name;
};

class ChatChannelSilenceTest : public ChatChannelTest, public ::testing::WithParamInterface<SilenceCase> {};

// Walks the clock through one unanswered keep-alive, then to the silence limit. The ticks add up
// to 12001 + 8 * 3001 = 36009 ms, far below 180001, so the time-out cannot interfere with the
// counting of resends.
TEST_P(ChatChannelSilenceTest, UnansweredKeepAliveIsSentSixTimesAndSilenceEndsTheChannel) {
  roomserver::Switches mute;
  mute.answerKeepAlive = false;
  server.SetSwitches(mute);
  conn->SetConnectionStatus(GetParam().status);

  // Command 1 with sequence 1 and a body of one byte. A resend keeps its sequence, so the sends
  // are identical bytes and can be counted together.
  const Bytes keepAlive = Cat(FromServer(1, 1, 0), Bytes{0x01});
  plat::TestClock::Advance(12000);
  Tick();
  ClientFence();
  EXPECT_EQ(Count(keepAlive), 0u) << "not before 12000 ms have passed";

  // The limit has to be exceeded, not just reached: 12000 sends nothing, 12001 sends the first
  // one.
  plat::TestClock::Advance(1);
  Tick();
  ClientFence();
  EXPECT_EQ(Count(keepAlive), 1u);
  // The first send plus five resends, each due once more than 3000 ms have passed.
  for (size_t sends = 2; sends <= 6; ++sends) {
    plat::TestClock::Advance(3001);
    Tick();
    ClientFence();
    EXPECT_EQ(Count(keepAlive), sends);
  }
  for (int i = 0; i < 3; ++i) {
    plat::TestClock::Advance(3001);
    Tick();
  }
  ClientFence();
  EXPECT_EQ(Count(keepAlive), 6u) << "given up after five resends";
  // Giving up on the keep-alive is not reported by itself. The prefix 154 covers both 1541 and
  // 1542.
  EXPECT_TRUE(listener.CallsStartingWith("OnRoomMessage 74565 154").empty());

  // Nothing was accepted since the open at kStart.
  listener.Clear();
  plat::TestClock::SetTick(kStart + 180001);
  // Poke and not Tick(): the loop is about to end, and Tick() would wait for version messages that
  // it may no longer deliver.
  server.Poke();
  ASSERT_TRUE(WaitFor([&] { return listener.Calls().size() >= 2; }));
  // The status comes first and the message second. The message depends on the status before the
  // silence: 1541 while logging in, 1542 otherwise.
  EXPECT_EQ(listener.Calls(), (std::vector<std::string>{"OnConnectionStatus 0", GetParam().message}));
  EXPECT_EQ(conn->GetConnectionStatus(), CHAT_CONN_OFFLINE);
  EXPECT_TRUE(channel()->IsStopping());
}

INSTANTIATE_TEST_SUITE_P(Statuses, ChatChannelSilenceTest,
                         ::testing::Values(
                             SilenceCase{CHAT_CONN_LOGGING_IN, "OnRoomMessage 74565 1541 0 0 0", "LoggingIn"},
                             SilenceCase{CHAT_CONN_IN_ROOM, "OnRoomMessage 74565 1542 0 0 0", "InRoom"},
                             SilenceCase{CHAT_CONN_OFFLINE, "OnRoomMessage 74565 1542 0 0 0", "Offline"}),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) { return info.param.name; });

TEST_F(ChatChannelTest, AcceptedDatagramPutsTheSilenceOff) {
  roomserver::Switches mute;
  // Without this, answers to keep-alives would also count as accepted datagrams and blur what is
  // measured.
  mute.answerKeepAlive = false;
  server.SetSwitches(mute);
  plat::TestClock::Advance(170000);
  ServerFence(50);
  listener.Clear();
  plat::TestClock::Advance(10001);  // 180001 after the open, 10001 after the datagram
  Tick();
  EXPECT_TRUE(listener.CallsStartingWith("OnConnectionStatus").empty());
  EXPECT_FALSE(channel()->IsStopping());
}

TEST_F(ChatChannelTest, TwoHundredCommandsArriveOnceAndInOrderThoughAFifthOfTheDoublesDatagramsAreLost) {
  roomserver::Switches lossy;
  lossy.dropPercent = 20;
  lossy.seed = 7;
  server.SetSwitches(lossy);
  constexpr uint16_t kCommand = 700;
  for (uint32_t i = 0; i < 200; ++i) {
    UdpOutPacket* packet = channel()->NewCommandPacket(kCommand);
    packet->writeDword(i);
    // Sequences start at 1, so command i gets i + 1.
    ASSERT_EQ(channel()->SendReliable(packet), static_cast<int>(i + 1));
  }
  // Each round waits up to 300 ms for the outstanding acknowledgements, then moves the clock past
  // the resend interval so that what is still pending is sent again.
  for (int round = 0; round < 8 && !WaitFor([&] { return channel()->GetPendingCount() == 0; }, 300); ++round) {
    plat::TestClock::Advance(3001);
    Tick();
  }
  ASSERT_EQ(channel()->GetPendingCount(), 0u);

  std::vector<Bytes> bodies;
  for (const roomserver::ClientCommand& c : server.Commands())
    if (c.command == kCommand) bodies.push_back(c.body);
  ASSERT_EQ(bodies.size(), 200u);
  for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(bodies[i], Be32(i)) << i;

  size_t sent = 0;
  // Looks at the raw datagrams, where resends show: 20 header bytes plus a 4-byte body, with
  // command 700 = 0x02BC in bytes 14 and 15.
  for (const Bytes& d : server.Datagrams())
    if (d.size() == 24 && d[14] == 0x02 && d[15] == 0xBC) ++sent;
  EXPECT_GT(sent, 200u) << "lost acknowledgements made the client resend";
}

TEST_F(ChatChannelTest, TwoHundredNoticesAreQueuedOnceAndInOrderThoughLostAndRepeated) {
  roomserver::Switches lossy;
  lossy.dropPercent = 20;
  lossy.duplicatePercent = 20;
  lossy.noticeResendMs = 20;
  lossy.seed = 11;
  server.SetSwitches(lossy);
  for (uint32_t i = 0; i < 200; ++i) server.SendNotice(701, Be32(i));
  // The client acknowledges a notice just before it queues it, so wait for the
  // queue as well as for the double's acknowledgements.
  std::vector<std::pair<uint16_t, Bytes>> queued;
  ASSERT_TRUE(WaitFor(
      [&] {
        // Empties the queue on each poll and collects the notices in the order they were taken.
        for (auto& q : conn->TakeQueued()) queued.push_back(std::move(q));
        return server.PendingNotices() == 0 && queued.size() >= 200u;
      },
      60000));
  // Picks up whatever came after the last poll, so that a notice queued twice breaks the exact
  // count below.
  for (auto& q : conn->TakeQueued()) queued.push_back(std::move(q));
  ASSERT_EQ(queued.size(), 200u);
  for (uint32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(queued[i].first, 701);
    EXPECT_EQ(queued[i].second, Be32(i)) << i;
  }
}

}  // namespace
