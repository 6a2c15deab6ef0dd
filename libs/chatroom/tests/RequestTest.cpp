// Room requests against the room server double: the bytes each one puts on
// the wire (written out by hand), their status and channel checks, and the
// chat echo.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "libs/chatroom/tests/RoomFixture.h"

namespace {

using roomtest::Bytes;
using testing_support::PumpFor;
using testing_support::WaitFor;

class RequestTest : public roomtest::RoomFixture {
 protected:
  // The body of the only client command of this code.
  Bytes Sent(uint16_t command) {
    // Waits for exactly one packet of this command, so a command sent twice in a test fails here.
    // EXPECT lets the helper go on after a timeout, which is why the empty list is handled before
    // front() is called.
    EXPECT_TRUE(WaitFor([&] { return server.CommandsOf(command).size() == 1; })) << command;
    const auto all = server.CommandsOf(command);
    return all.empty() ? Bytes{} : all.front().body;
  }
};

TEST_F(RequestTest, EachRequestPutsItsBodyOnTheWire) {
  LogOn();
  // Numbers go out with the highest byte first. A string is a two-byte length that counts the
  // closing zero, then the characters, then the zero: "bc" becomes 0, 3, 'b', 'c', 0 and an empty
  // string 0, 1, 0. The room text given to SendJoinConf and the argument of RequestRoomVisitor do
  // not appear in the body. Each command may stand here once only, because Sent() counts over the
  // whole test.
  const struct {
    uint16_t command;
    std::function<int(ChatConnection&)> send;
    Bytes body;
  } cases[] = {
      {258, [](ChatConnection& c) { return c.SendKickOutRoom(0x01020304, 5); }, {1, 2, 3, 4, 5}},
      {259, [](ChatConnection& c) { return c.RequestRoomVisitor(77); }, {}},
      {260, [](ChatConnection& c) { return c.SendForbidChat(9); }, {0, 0, 0, 9}},
      {512, [](ChatConnection& c) { return c.SendModifyInfo("a", "", "bc", 1, 2); },
       {0, 2, 'a', 0, 0, 1, 0, 0, 3, 'b', 'c', 0, 1, 2}},
      {514, [](ChatConnection& c) { return c.SendModifyPass("x", "y"); }, {0, 2, 'x', 0, 0, 2, 'y', 0}},
      {515, [](ChatConnection& c) { return c.SendRoomOpen(); }, {}},
      {516, [](ChatConnection& c) { return c.SendRoomClose(); }, {}},
      {592, [](ChatConnection& c) { return c.SendJoinConf("never sent", 3); }, {3}},
      {593, [](ChatConnection& c) { return c.SendExitConf(); }, {}},
      {594, [](ChatConnection& c) { return c.SendKickOutConf(0x0A0B0C0D); }, {0x0A, 0x0B, 0x0C, 0x0D}},
      {595, [](ChatConnection& c) { return c.SendConfDragIn(1); }, {0, 0, 0, 1}},
      {596, [](ChatConnection& c) { return c.SendCancelCfWait(2); }, {0, 0, 0, 2}},
      {598, [](ChatConnection& c) { return c.RequestRoomCFwaitList(0); }, {}},
      {599, [](ChatConnection& c) { return c.SendChangeAutoMicStatus(true); }, {1}},
      {600, [](ChatConnection& c) { return c.SendAdjustCfWait(3); }, {0, 0, 0, 3}},
      {769, [](ChatConnection& c) { return c.SendUseGift(1, 2, 3); }, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const int result = c.send(*conn);
    // Success is a non-zero number that fits in 16 bits; 0 and -1 are what the requests return
    // without a command channel.
    EXPECT_GE(result, 1);
    EXPECT_LE(result, 65535);
    EXPECT_EQ(Sent(c.command), c.body);
  }
}

TEST_F(RequestTest, ChatTextAndGlobalMessageBodies) {
  LogOn();
  EXPECT_EQ(conn->SendChatText(0, 2, roomtest::kUin, 0x11, 1, "", 0x22), CHAT_RESULT_SENT);
  // Neither the leading 0 nor kUin reaches the wire: the body starts with the 2, followed by 0x11
  // as four bytes.
  EXPECT_EQ(Sent(768), (Bytes{2, 0, 0, 0, 0x11, 1, 0, 1, 0, 0, 0, 0, 0x22}));
  EXPECT_EQ(conn->SendGlobleMsg(0, 7, "n", 8, 0x00FF0000, 1, 0, 1, 12, "hi"), CHAT_RESULT_SENT);
  EXPECT_EQ(Sent(772), (Bytes{0, 0, 0, 7, 0, 2, 'n', 0, 0, 0, 0, 8, 0, 0xFF, 0, 0, 1, 0, 1, 0, 0, 0, 12, 0, 3, 'h', 'i', 0}));
}

TEST_F(RequestTest, StatusAndChannelChecks) {
  ASSERT_EQ(Open(), CHAT_RESULT_SENT);  // logging in: the double does not answer
  EXPECT_EQ(conn->SendKickOutRoom(5, 1), CHAT_RESULT_NOT_IN_ROOM);
  EXPECT_EQ(conn->SendJoinConf("", 1), CHAT_RESULT_NOT_IN_ROOM);
  const int visitor = conn->RequestRoomVisitor(0);
  EXPECT_GE(visitor, 1);
  // Waiting for the later request, and then pumping a little longer, gives a wrongly sent 258 time
  // to arrive before its absence is checked.
  Sent(259);
  PumpFor(50);
  EXPECT_TRUE(server.CommandsOf(258).empty());

  // Changes the stored status only, so the command channel stays open and the message still goes
  // out.
  conn->ForceStatus(CHAT_CONN_OFFLINE);
  EXPECT_EQ(conn->SendGlobleMsg(0, 7, "n", 8, 0, 0, 0, 0, 12, "hi"), CHAT_RESULT_SENT);
  Sent(772);

  // Without a command channel.
  roomtest::TestConnection bare(roomtest::kRoom, roomtest::kUin);
  EXPECT_EQ(bare.RequestRoomVisitor(0), 0);
  EXPECT_EQ(bare.RequestRoomCFwaitList(0), 0);
  EXPECT_EQ(bare.SendGlobleMsg(0, 7, "n", 8, 0, 0, 0, 0, 12, "hi"), CHAT_RESULT_NO_CMD_CHANNEL);
  // With the status check satisfied, the calls below get as far as the missing channel.
  bare.ForceStatus(CHAT_CONN_IN_ROOM);
  EXPECT_EQ(bare.SendKickOutRoom(5, 1), -1);
  EXPECT_EQ(bare.SendUseGift(1, 2, 3), -1);
}

TEST_F(RequestTest, ChatEchoComesEvenWhenTheSendFails) {
  roomtest::TestConnection bare(roomtest::kRoom, roomtest::kUin);
  // Sets the time that the expected echo lines carry.
  plat::TestClock::SetNow(1700000123);
  // The first argument asks for the echo: the two calls with 1 each leave a line although both
  // fail, and "quiet" with 0 leaves none. The fixture's listener hears this separate connection
  // too, since it is registered with the ConnectionManager.
  EXPECT_EQ(bare.SendChatText(1, 2, 5, 6, 1, "hey", 9), CHAT_RESULT_NOT_IN_ROOM);
  bare.ForceStatus(CHAT_CONN_IN_ROOM);
  EXPECT_EQ(bare.SendChatText(1, 2, 5, 6, 1, "hey", 9), CHAT_RESULT_NO_CMD_CHANNEL);
  EXPECT_EQ(bare.SendChatText(0, 2, 5, 6, 1, "quiet", 9), CHAT_RESULT_NO_CMD_CHANNEL);
  EXPECT_EQ(listener.CallsStartingWith("OnRcvChatText"),
            (std::vector<std::string>{"OnRcvChatText 74565 2 5 6 1 1700000123 hey 9 ",
                                      "OnRcvChatText 74565 2 5 6 1 1700000123 hey 9 "}));
}

}  // namespace
