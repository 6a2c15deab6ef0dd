// The two room types: their log-on replies, written out by hand, through the
// room server double; the type-1 chat text layout; what a room without media
// answers to the media operations.
#include <gtest/gtest.h>

#include "libs/chatroom/tests/MediaTestSupport.h"

namespace {

using namespace mediatest;

// The expected listener strings below spell these ids out as 7001 and 50001, so a new value here
// means editing those strings too.
constexpr DWORD kRoom = 7001;
constexpr DWORD kUser = 50001;

class VariantTest : public MediaFixture {};

TEST_F(VariantTest, LogonRepliesOfBothTypesFillTheRecords) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    RoomClient client(type, kRoom, kUser);
    ASSERT_TRUE(client.Open(1));
    ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(type, 1)));
    EXPECT_EQ(CHAT_CONN_IN_ROOM, client.connection->GetConnectionStatus());
    // Only the lowest flag bit is pinned; the others may hold anything.
    EXPECT_EQ(1, client.connection->GetFlags() & 1);
    const ChatOwnUserInfo& own = client.connection->GetOwnUser();
    EXPECT_EQ("me", own.name);
    EXPECT_EQ(11, own.value1);
    EXPECT_EQ(12, own.value2);
    EXPECT_EQ(13, own.value3);
    // All eight bytes differ, so a swapped byte or half would show up in the comparison.
    EXPECT_EQ(0x0102030405060708ull, own.money);
    EXPECT_EQ(99u, own.received);
    EXPECT_EQ(0x21, own.byte1);
    // This and autoMic below are the two expectations that depend on the type: type 1 leaves both
    // at 0, type 2 gives 0x22 and 1.
    EXPECT_EQ(type == 2 ? 0x22 : 0, own.byte2);
    const ChatRoomInfo& room = client.connection->GetRoomInfo();
    EXPECT_EQ("hall", room.name);
    EXPECT_EQ("about", room.description);
    EXPECT_EQ("ads", room.advertisement);
    EXPECT_EQ(1, room.isPublic);
    EXPECT_EQ(2, room.authorisation);
    EXPECT_EQ(8, room.maxConfUsers);
    EXPECT_EQ(4, room.maxMics);
    EXPECT_EQ(300, room.roomSize);
    EXPECT_EQ(0x33, room.byte0);
    EXPECT_EQ(type == 2 ? 1 : 0, room.autoMic);
    EXPECT_EQ(1u, listener.CallsStartingWith("OnRcvLogonRoomReply").size());
    // The listener outlives the loop pass; without this the type 2 pass would count two log-on
    // replies instead of one.
    listener.Clear();
  }
}

TEST_F(VariantTest, TypeTwoServerListTakesTheMediaPort) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  RoomClient client(2, kRoom, kUser);
  ASSERT_TRUE(client.Open(1));
  // The reply names one port and two address and flag pairs. Both records must end up with that
  // port, in the order sent, and the media side's probe must hold the same two addresses.
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM,
                             LogonReply(2, 1, media.Port(), {{media.Address(), 0}, {0x7F000009, 1}})));
  const std::vector<MediaServerItem>& servers = client.connection->GetRoomInfo().mediaServers;
  ASSERT_EQ(2u, servers.size());
  EXPECT_EQ(media.Address(), servers[0].address);
  EXPECT_EQ(0, servers[0].flag);
  EXPECT_EQ(0x7F000009u, servers[1].address);
  EXPECT_EQ(1, servers[1].flag);
  for (const MediaServerItem& s : servers) {
    EXPECT_EQ(media.Port(), s.port);
    EXPECT_EQ(0u, s.reserved);
  }
  ASSERT_NE(nullptr, client.Media());
  EXPECT_EQ((std::map<DWORD, WORD>{{media.Address(), media.Port()}, {0x7F000009u, media.Port()}}),
            client.Media()->GetProbe().GetServers());
}

TEST_F(VariantTest, TypeTwoWithoutServersIsInTheRoomWithoutMedia) {
  RoomClient client(2, kRoom, kUser);
  ASSERT_TRUE(client.Open(1));
  // A port without any address yields no media object, yet the log-on still succeeds.
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(2, 1, 9000, {})));
  EXPECT_EQ(CHAT_CONN_IN_ROOM, client.connection->GetConnectionStatus());
  EXPECT_EQ(nullptr, client.Media());
  const char frame[] = "abc";
  // Audio and raw media data share one result code while video has its own, so callers can tell
  // the two refusals apart. The length 3 leaves out the terminating zero.
  EXPECT_EQ(CHAT_RESULT_NO_MEDIA_CHANNEL, client.connection->SendChatAudio(0, kUser, frame, 3, 0));
  EXPECT_EQ(CHAT_RESULT_NO_VIDEO_CHANNEL, client.connection->SendChatVideo(0, kUser, frame, 3, 0));
  EXPECT_EQ(CHAT_RESULT_NO_MEDIA_CHANNEL, client.connection->SendMediaData(0, 1, 0, frame, 3, 0));
  EXPECT_EQ("", client.connection->GetCurAVSer());
}

TEST_F(VariantTest, FailedLogonGivesStatusZeroAndTheResultAsRoomMessage) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    RoomClient client(type, kRoom, kUser);
    ASSERT_TRUE(client.Open(1));
    // Drops whatever opening recorded, because the check below compares the whole call list.
    listener.Clear();
    ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(type, 3)));
    EXPECT_EQ(CHAT_CONN_OFFLINE, client.connection->GetConnectionStatus());
    // The order counts: the status change comes before the room message. The 3 in the message is
    // the result passed to LogonReply.
    EXPECT_EQ((std::vector<std::string>{"OnConnectionStatus 0", "OnRoomMessage 7001 3 0 0 0"}), listener.Calls());
  }
}

TEST_F(VariantTest, RepeatedLogonReplyIsIgnored) {
  RoomClient client(2, kRoom, kUser);
  ASSERT_TRUE(client.Open(1));
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(2, 1)));
  // Emptied after the first reply, so that an empty list below proves the second one caused no
  // call at all.
  listener.Clear();
  Bytes again = LogonReply(2, 1);
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, again));
  EXPECT_TRUE(listener.Calls().empty());
  EXPECT_EQ(CHAT_CONN_IN_ROOM, client.connection->GetConnectionStatus());
}

TEST_F(VariantTest, TypeOneHasNoMediaServer) {
  RoomClient client(1, kRoom, kUser);
  ASSERT_TRUE(client.Open(1));
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(1, 1)));
  // Even an explicit server change must leave a type 1 room with no current server and nothing
  // reported to the listener.
  client.connection->ChangeServer("127.0.0.1", 9000);
  EXPECT_EQ("", client.connection->GetCurAVSer());
  EXPECT_TRUE(listener.Servers().empty());
  const char frame[] = "abc";
  EXPECT_EQ(CHAT_RESULT_NO_MEDIA_CHANNEL, client.connection->SendChatAudio(0, kUser, frame, 3, 0));
}

TEST_F(VariantTest, TypeOneChatTextLayouts) {
  RoomClient client(1, kRoom, kUser);
  ASSERT_TRUE(client.Open(1));
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(1, 1)));
  listener.Clear();

  EXPECT_EQ(CHAT_RESULT_SENT, client.connection->SendChatText(1, 4, kUser, 60002, 1, "hi", 7777));
  const std::vector<std::string> echo = listener.CallsStartingWith("OnRcvChatText");
  // Fatal on purpose, since the lines below index echo[0].
  ASSERT_EQ(1u, echo.size());
  // rfind with position 0 is a prefix test. Prefix and suffix are checked apart because the field
  // between them, where the delivered text further down has 1700000123, is not pinned for an echo.
  EXPECT_EQ(0u, echo[0].rfind("OnRcvChatText 7001 4 50001 60002 1 ", 0));
  EXPECT_EQ(" hi 0 ", echo[0].substr(echo[0].size() - 6));  // source room 0, no nick
  // The echo is there as soon as SendChatText returns, but the room double gets the command in its
  // own time. Waiting also guarantees that the loop below finds a command to check instead of
  // passing without a match.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& c : client.room.Commands())
      if (c.command == CHAT_CMD_CHAT_TEXT) return true;
    return false;
  }));
  for (const auto& c : client.room.Commands()) {
    if (c.command == CHAT_CMD_CHAT_TEXT) {
      // The outgoing body is 4, 60002, 1 and the text; neither the sender's id nor the 7777 from
      // the call is in it.
      EXPECT_EQ(Cat(Bytes{4}, Cat(Be32(60002), Cat(Bytes{1}, Text("hi")))), c.body);
    }
  }

  listener.Clear();
  // The incoming layout is longer than the outgoing one: after the leading 2 come both user ids,
  // 60003 and 50001, and 1700000123 stands between the 0 byte and the text.
  ASSERT_TRUE(client.Deliver(CHAT_CMD_CHAT_TEXT,
                             Cat(Bytes{2}, Cat(Be32(60003), Cat(Be32(kUser), Cat(Bytes{0}, Cat(Be32(1700000123), Text("yo"))))))));
  EXPECT_EQ((std::vector<std::string>{"OnRcvChatText 7001 2 60003 50001 0 1700000123 yo 0 "}), listener.Calls());
}

}  // namespace
