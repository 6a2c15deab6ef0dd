// The room connection's lifecycle against the room server double: log-on and
// its time-out, close, wrong-status log-ons, the hand-over of command packets
// to the main window, reconnect.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "libs/chatroom/tests/RoomFixture.h"

namespace {

using roomtest::Bytes;
using roomtest::kRoom;
using testing_support::PumpFor;
using testing_support::WaitFor;

class ConnectionTest : public roomtest::RoomFixture {};

// The two kinds of listener calls that Lines() picks out, so their relative order can be compared
// without the rest.
const std::vector<std::string> kStatusAndMessages = {"OnConnectionStatus", "OnRoomMessage"};

// The time-out runs a logout first, giving status 0 and message 1283, and then reports the
// failure, giving status 0 again and message 1541. That is why status 0 appears twice.
TEST_F(ConnectionTest, LogonTimeOutReportsStatusLogoutStatusFailureInOrder) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  EXPECT_EQ(conn->GetConnectionStatus(), CHAT_CONN_LOGGING_IN);
  plat::TestClock::Advance(ChatConnection::LOGON_TIMEOUT + 100);
  ASSERT_TRUE(WaitFor([&] { return !listener.CallsStartingWith("OnRoomMessage 74565 1541").empty(); }));
  EXPECT_EQ(Lines(kStatusAndMessages),
            (std::vector<std::string>{"OnConnectionStatus 1", "OnConnectionStatus 0", "OnRoomMessage 74565 1283 0 0 0",
                                      "OnConnectionStatus 0", "OnRoomMessage 74565 1541 0 0 0"}));
  // The logout went out once, after the log-on.
  EXPECT_TRUE(WaitFor([&] { return server.CommandsOf(257).size() == 1; }));
  EXPECT_EQ(server.CommandsOf(256).size(), 1u);
}

TEST_F(ConnectionTest, LogonBodyCarriesTextsValueAndByte) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(256).size() == 1; }));
  // A text is sent as a 16-bit length that includes the terminator, then the characters, then a
  // zero: 0x21 is 32 + 1, and for the nick 5 is 4 + 1.
  Bytes expected = {0x00, 0x21};
  for (char c : std::string("0123456789abcdef0123456789abcdef")) expected.push_back(static_cast<uint8_t>(c));
  expected.push_back(0);
  expected.insert(expected.end(), {0x00, 0x05, 'n', 'i', 'c', 'k', 0x00});
  // The 64-bit value goes out with its high byte first, followed by the log-on byte 9.
  expected.insert(expected.end(), {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x09});
  EXPECT_EQ(server.CommandsOf(256).front().body, expected);
  EXPECT_EQ(conn->GetUserId(), roomtest::kUin);
  EXPECT_EQ(conn->GetErrorCode(), 1536u);
  EXPECT_EQ(conn->GetLogonByte(), 9);
}

TEST_F(ConnectionTest, SecondOpenUsesANewTimerAndKillsTheFirst) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  EXPECT_EQ(conn->GetLogonTimerId(), 105u);
  // Half the time-out now and half plus 100 ms later make the first log-on overdue, while the
  // second has used only a little over half of its time. The last advance brings the second one to
  // its time-out plus 100 ms.
  plat::TestClock::Advance(ChatConnection::LOGON_TIMEOUT / 2);
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  EXPECT_EQ(conn->GetLogonTimerId(), 205u);
  // The first timer would be due now; only the second one ends the log-on.
  plat::TestClock::Advance(ChatConnection::LOGON_TIMEOUT / 2 + 100);
  PumpFor(200);
  EXPECT_TRUE(listener.CallsStartingWith("OnRoomMessage 74565 1541").empty());
  plat::TestClock::Advance(ChatConnection::LOGON_TIMEOUT / 2);
  ASSERT_TRUE(WaitFor([&] { return listener.CallsStartingWith("OnRoomMessage 74565 1541").size() == 1; }));
  // Time for a second failure report to show up, in case the first timer were still alive.
  PumpFor(100);
  EXPECT_EQ(listener.CallsStartingWith("OnRoomMessage 74565 1541").size(), 1u);
}

TEST_F(ConnectionTest, LogonReplyEntersTheRoomAndCloseReportsTheLogoutOnly) {
  LogOn();
  EXPECT_EQ(conn->GetFlags() & 1, 1);
  ASSERT_EQ(conn->Close(), 1);
  // Closing gives the logout lines and no failure line; the calls of the log-on are no longer in
  // the record.
  EXPECT_EQ(Lines(kStatusAndMessages),
            (std::vector<std::string>{"OnConnectionStatus 0", "OnRoomMessage 74565 1283 0 0 0"}));
  EXPECT_FALSE(conn->HasCmdChannel());
  // The logout reaches the server although the connection has already let go of its channel.
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(257).size() == 1; }));
  // Neither the time-out nor the channel's silence comes later.
  plat::TestClock::Advance(ChatConnection::LOGON_TIMEOUT + ChatChannel::SILENCE_TIMEOUT);
  PumpFor(150);
  EXPECT_TRUE(listener.CallsStartingWith("OnRoomMessage 74565 1542").empty());
  EXPECT_TRUE(listener.CallsStartingWith("OnRoomMessage 74565 1541").empty());
}

TEST_F(ConnectionTest, LogonReplyAfterTheTimeOutIsIgnored) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  plat::TestClock::Advance(ChatConnection::LOGON_TIMEOUT + 100);
  ASSERT_TRUE(WaitFor([&] { return !listener.CallsStartingWith("OnRoomMessage 74565 1541").empty(); }));
  // Detaches the window, so the reply stays queued until the test itself calls ProcessPacket.
  window.target = nullptr;
  UdpInPacket* reply = new UdpInPacket();
  const Bytes bytes = roomtest::Cat(roomtest::Head(2, kRoom, roomtest::kUin, 1, 256, 1, 0), Bytes{0x00, 0x01});
  reply->setData(bytes.data(), static_cast<WORD>(bytes.size()));
  // Puts the reply straight into the queue, past the channel's header checks. The connection owns
  // the packet once it has accepted it, so the test does not delete it.
  ASSERT_TRUE(conn->Push_RecvPacket(1, reply));
  conn->ProcessPacket(1);
  EXPECT_EQ(conn->GetConnectionStatus(), CHAT_CONN_OFFLINE);
  EXPECT_TRUE(listener.CallsStartingWith("OnRcvLogonRoomReply").empty());
}

TEST_F(ConnectionTest, FailedLogonReplyReportsItsResult) {
  roomserver::LogonReply reply;
  reply.roomType = 1;
  reply.result = 3;
  server.SetLogonReply(reply);
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  ASSERT_TRUE(WaitFor([&] { return !listener.CallsStartingWith("OnRoomMessage 74565 3 ").empty(); }));
  EXPECT_EQ(conn->GetConnectionStatus(), CHAT_CONN_OFFLINE);
  // The result of the reply becomes the message code. Unlike the time-out, a refused log-on brings
  // no logout message 1283.
  EXPECT_EQ(Lines(kStatusAndMessages),
            (std::vector<std::string>{"OnConnectionStatus 1", "OnConnectionStatus 0", "OnRoomMessage 74565 3 0 0 0"}));
}

TEST_F(ConnectionTest, LogonInAnotherStatusIsRefusedAndSendsNothing) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  // The first log-on must have arrived before the cases run, or the final count of 1 would prove
  // nothing.
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(256).size() == 1; }));
  const struct {
    CHAT_CONN_STATUS status;
    int result;
  } cases[] = {{CHAT_CONN_LOGGING_IN, CHAT_RESULT_LOGGING_IN},
               {CHAT_CONN_IN_ROOM, CHAT_RESULT_ALREADY_IN_ROOM},
               {static_cast<CHAT_CONN_STATUS>(3), CHAT_RESULT_BAD_STATE}};
  for (const auto& c : cases) {
    conn->ForceStatus(c.status);
    EXPECT_EQ(conn->SendLogonRoom(roomtest::kUin, "a", "b", "", 0, 0, 0, 0, 0, 0, 0, 0), c.result);
    // A refused log-on leaves the status as it was.
    EXPECT_EQ(conn->GetConnectionStatus(), c.status);
  }
  PumpFor(100);
  EXPECT_EQ(server.CommandsOf(256).size(), 1u);
}

TEST_F(ConnectionTest, NewOpenDropsTheNoticesKeptDuringThePreviousLogon) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);  // the double does not answer: logging in
  ASSERT_TRUE(WaitFor([&] { return server.HasClient(); }));
  // An online notice that comes during the log-on is kept for later instead of being reported.
  Notice(1024, roomserver::RoomServerDouble::MemberBytes(7, "ann"));
  EXPECT_EQ(conn->WaitCmdCount(), 1u);

  roomserver::LogonReply reply;
  reply.roomType = 1;
  server.SetLogonReply(reply);
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  EXPECT_EQ(conn->WaitCmdCount(), 0u);
  ASSERT_TRUE(WaitFor([&] { return conn->GetConnectionStatus() == CHAT_CONN_IN_ROOM; }));
  // The log-on that succeeded would have replayed the notice, so silence here shows that the new
  // open dropped it.
  EXPECT_TRUE(listener.CallsStartingWith("OnRcvUserOnline").empty());
}

// Entering a room again at once: the same connection opened again, and a new
// connection object for the same room, all within one second (the test clock
// stands still). Each open draws a session of its own, so the server never
// takes a new log-on for a repeat of an old one.
TEST_F(ConnectionTest, OpensWithinOneSecondDrawDifferentSessions) {
  std::vector<DWORD> sessions;
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  sessions.push_back(conn->Channel()->GetSession());
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  sessions.push_back(conn->Channel()->GetSession());
  for (int i = 0; i < 2; ++i) {
    // Cleared before the old connection is replaced, so the window holds no pointer to a destroyed
    // object.
    window.target = nullptr;
    conn = std::make_unique<roomtest::TestConnection>(kRoom, 0);
    conn->SetMainHwnd(window.GetSafeHwnd());
    window.target = conn.get();
    ASSERT_EQ(Open(), CHAT_RESULT_SENT);
    sessions.push_back(conn->Channel()->GetSession());
  }
  // Compares each pair of the four sessions once.
  for (size_t i = 0; i < sessions.size(); ++i)
    for (size_t j = i + 1; j < sessions.size(); ++j) EXPECT_NE(sessions[i], sessions[j]) << i << " " << j;
  // The last log-on reaches the server under its own session.
  ASSERT_TRUE(WaitFor([&] { return server.HasClient() && server.Client().session == sessions.back(); }));
}

TEST_F(ConnectionTest, OneMessagePerQueuedPacketAndKindTwoTakesNothing) {
  LogOn();
  const int before = window.messages.load();
  // The window still counts its messages but no longer passes them on to the connection.
  window.target = nullptr;  // the packets stay queued
  for (int i = 0; i < 3; ++i) server.SendNotice(601, Bytes{static_cast<uint8_t>(i)});
  ASSERT_TRUE(WaitFor([&] { return server.PendingNotices() == 0 && window.messages.load() == before + 3; }));
  EXPECT_EQ(conn->GetRecvQueueSize(), 3u);
  EXPECT_EQ(window.strange.load(), 0);
  // Kind 2 leaves the queue alone, while kind 1 takes one packet per call.
  conn->ProcessPacket(2);
  EXPECT_EQ(conn->GetRecvQueueSize(), 3u);
  conn->ProcessPacket(1);
  EXPECT_EQ(conn->GetRecvQueueSize(), 2u);
  // Taking a packet must not post a further message for those still queued.
  PumpFor(50);
  EXPECT_EQ(window.messages.load(), before + 3);
}

TEST_F(ConnectionTest, ConnectionDestroyedWithQueuedPacketsFreesThem) {
  LogOn();
  window.target = nullptr;
  for (int i = 0; i < 4; ++i) server.SendNotice(601, Bytes{1, 2, 3});
  ASSERT_TRUE(WaitFor([&] { return conn->GetRecvQueueSize() == 4; }));
  conn.reset();  // the leak checker of the sanitizer build sees what is left
  // Destroying the connection while in the room still sends the logout.
  EXPECT_TRUE(WaitFor([&] { return server.CommandsOf(257).size() == 1; }));
}

TEST_F(ConnectionTest, ReleasedConnectionRefusesPackets) {
  conn->Realse();
  // On the stack on purpose: a refused packet stays with the caller, so the connection must not
  // free it.
  UdpInPacket packet;
  EXPECT_FALSE(conn->Push_RecvPacket(1, &packet));
  EXPECT_EQ(conn->GetRecvQueueSize(), 0u);
}

TEST_F(ConnectionTest, ReconnectMovesTheChannelToTheFirstListenersServer) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);
  conn->Reconnect();  // the listener names no server
  // With no server named by the listener, the old host stays.
  EXPECT_EQ(conn->GetHost(), "127.0.0.1");
  listener.serverHost = inet_addr("127.0.0.9");
  conn->Reconnect();
  EXPECT_EQ(conn->GetHost(), "127.0.0.9");
  // Only the address moves: the channel already points to the new host and keeps its port. Both
  // sides of the address comparison are in network order.
  const sockaddr_in to = conn->Channel()->GetServerAddr();
  EXPECT_EQ(to.sin_addr.s_addr, inet_addr("127.0.0.9"));
  EXPECT_EQ(ntohs(to.sin_port), server.Port());
}

}  // namespace
