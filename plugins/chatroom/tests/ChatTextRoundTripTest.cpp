// A room chat message through a real room connection and the room server
// double, which sends chat back to its sender: what comes back after "$CHAT$"
// reads as the same message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/chatroom/ChatConnection.h"
#include "platform/core/GbkText.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using testing_support::WaitFor;

std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

TEST(ChatTextRoundTrip, EchoedWireTextReadsAsTheSameMessage) {
  // Declared before the client, so it is destroyed after it.
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start());
  roomserver::LogonReply reply;
  reply.roomType = 1;
  reply.ownName = "self";
  // The reply and the script are both set before the client starts, so they are in place when it
  // logs on.
  server.SetLogonReply(reply);
  roomserver::RoomScript script;
  script.echoChat = true;
  server.SetRoomScript(script);

  roomclient::Options options;
  options.host = "127.0.0.1";
  options.port = server.Port();
  options.room = 74565;
  options.type = 1;
  options.uin = 801;
  options.digest = "0123456789abcdef0123456789abcdef";
  options.nick = "self";
  // The client's callback holds a reference to this vector, so it must be declared first to
  // outlive the client.
  std::vector<std::string> lines;
  roomclient::RoomClient client(options, [&lines](const std::string& l) { lines.push_back(l); },
                                [](const std::string&) {});
  ASSERT_TRUE(client.Start());
  // Searches every line so far, so an event that arrived before the wait began still counts.
  const auto printed = [&lines](const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  };
  // Chat is sent only once the connection is up and the room logon has been answered.
  ASSERT_TRUE(WaitFor([&] { return printed("OnConnectionStatus status=2") && printed("OnRcvLogonRoomReply"); }, 10000));

  IMPTPChat::ChatTextFormat sent;
  // Mixes two-byte characters with escaped markup, which must come back still escaped.
  sent.text = "你好 &lt;b&gt; #&lt;001&gt;#";
  sent.bold = 1;
  sent.face = "宋体";
  sent.size = 12;
  sent.colour = 0x00123456;
  sent.sender = 801;
  sent.receiver = 802;
  sent.isPrivate = 1;
  sent.action = "wave";
  // The "$CHAT$" prefix is not part of the format: it is added here and cut off again before
  // parsing.
  const std::string wire = "$CHAT$" + S(IMPTPChat::FormatChatText(sent));
  client.Connection()->SendChatText(0, 0, 801, 0, 1, wire.c_str(), 74565);
  ASSERT_TRUE(WaitFor([&] { return printed("OnRcvChatText "); }, 10000));

  // The listener prints the text as UTF-8 between "message=" and " srcRoom=".
  std::string line;
  // There is no break, so the last matching line is used.
  for (const std::string& l : lines)
    if (l.rfind("OnRcvChatText ", 0) == 0) line = l;
  const size_t from = line.find("message=") + 8;
  // Searched from the end, because the message itself contains spaces and could hold the same
  // words.
  const size_t to = line.rfind(" srcRoom=");
  ASSERT_NE(to, std::string::npos);
  std::string echoed;
  // The wire text is GBK, so the printed UTF-8 is converted back before bytes are compared.
  ASSERT_TRUE(plat::Utf8ToGbk(line.substr(from, to - from), echoed));
  ASSERT_EQ(echoed.rfind("$CHAT$", 0), 0u) << line;
  EXPECT_EQ(echoed, wire);

  // Skips the six characters of "$CHAT$", as the text must begin with the header to be accepted.
  const IMPTPChat::ChatTextFormat back = IMPTPChat::ParseChatText(CString(echoed.substr(6)));
  EXPECT_EQ(S(back.text), S(sent.text));
  EXPECT_EQ(back.bold, 1);
  EXPECT_EQ(back.italic, 0);
  EXPECT_EQ(S(back.face), "宋体 ");
  EXPECT_EQ(back.size, 12u);
  EXPECT_EQ(back.colour, 0x00123456u);
  EXPECT_EQ(back.sender, 801u);
  EXPECT_EQ(back.receiver, 802u);
  EXPECT_EQ(back.isPrivate, 1);
  EXPECT_EQ(S(back.action), "wave");
  // The client quits while the server is still running.
  client.Command("quit");
  server.Stop();
}

}  // namespace
