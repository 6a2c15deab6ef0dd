// The roomclient program against the room server double: its arguments, its
// output lines and its commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <algorithm>
#include <QStringList>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using testing_support::WaitFor;

// Beside the test program.
QString Program() {
  // readlink adds no closing NUL, so the string is built from the count it returns. If the link
  // can't be read, path is empty, rfind gives npos, npos + 1 wraps to 0, and the bare name
  // "roomclient" is left.
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return QString::fromStdString(path.substr(0, path.rfind('/') + 1) + "roomclient");
}

class RoomClientProgramTest : public ::testing::Test {
 protected:
  // The double answers a logon only when roomType is not 0. Type 1 also leaves the media server
  // fields out of the reply, which is why the client prints mediaServers=0.
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    roomserver::LogonReply reply;
    reply.roomType = 1;
    reply.ownName = "self";
    server.SetLogonReply(reply);
  }
  // A failed ASSERT leaves the program running, so it is killed here before its server goes away.
  void TearDown() override {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(2000);
    }
    server.Stop();
  }

  // A failed ASSERT in here returns from Run only, not from the calling test. The nick holds a
  // letter outside ASCII so that its conversion to GBK can be checked on the wire.
  void Run(const QStringList& extra = {}) {
    QStringList args{"--server", QString("127.0.0.1:%1").arg(server.Port()), "--room", "74565", "--type", "1",
                     "--uin", "100001", "--digest", "0123456789abcdef0123456789abcdef", "--nick", QString::fromUtf16(u"Zo\u00E9")};
    args << extra;
    process.start(Program(), args);
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  // Everything printed so far, as lines.
  std::vector<std::string> Lines() {
    // Reading drains the process's buffer, so the text is added to `output` and the whole of it is
    // split again on each call. A last line without its newline is held back until the rest
    // arrives.
    output += process.readAllStandardOutput().toStdString();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(output.substr(start, end - start));
    return lines;
  }
  // Looks for a whole line anywhere in the output since the start, so a line printed before the
  // call counts too. No event loop runs in the test; waitForReadyRead is what lets QProcess take
  // in new output.
  bool Printed(const std::string& line) {
    return WaitFor([&] {
      process.waitForReadyRead(10);
      for (const std::string& l : Lines())
        if (l == line) return true;
      return false;
    });
  }

  roomserver::RoomServerDouble server;
  QProcess process;
  std::string output;
};

TEST_F(RoomClientProgramTest, LogsOnChatsClosesReopensAndQuits) {
  Run();
  ASSERT_TRUE(Printed("OnConnectionStatus status=1"));
  ASSERT_TRUE(Printed("OnConnectionStatus status=2"));
  ASSERT_TRUE(Printed("OnRcvLogonRoomReply roomId=74565 ownName=self money=1000 received=2000 roomName=room "
                      "mediaServers=0"));
  // The nick went out as GBK.
  ASSERT_EQ(server.CommandsOf(256).size(), 1u);
  const roomserver::Bytes logon = server.CommandsOf(256).front().body;
  // A text is a big-endian length that counts the closing NUL, then the bytes: Z, o, two GBK bytes
  // for the accented letter and the NUL make 5.
  const roomserver::Bytes nick = {0x00, 0x05, 'Z', 'o', 0xA8, 0xA6, 0x00};
  EXPECT_NE(std::search(logon.begin(), logon.end(), nick.begin(), nick.end()), logon.end())
      << std::string(logon.begin(), logon.end());

  process.write("chat hello there\n");
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(768).size() == 1; }));
  // Type 0, destination 0 in four bytes, public 1, then the text: eleven letters and the NUL give
  // the length 0x000C.
  const roomserver::Bytes text = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 'h', 'e', 'l',
                                  'l',  'o',  ' ',  't',  'h',  'e',  'r',  'e',  0x00};
  EXPECT_EQ(server.CommandsOf(768).front().body, text);

  process.write("close\n");
  ASSERT_TRUE(Printed("OnRoomMessage roomId=74565 code=1283 value1=0 value2=0 value3=0"));
  process.write("reopen\n");
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(256).size() == 1 && server.Client().session != 0; }));
  // Lines() starts from the first output, so the first open gives one such line and the reopened
  // connection has to add the second.
  ASSERT_TRUE(WaitFor([&] {
    process.waitForReadyRead(10);
    int entered = 0;
    for (const std::string& l : Lines()) entered += l == "OnConnectionStatus status=2";
    return entered == 2;
  })) << output;
  // The program's reader thread sees the end of input and enqueues "quit" itself, so the exit must
  // be as orderly as with the command.
  process.closeWriteChannel();  // end of input is quit
  ASSERT_TRUE(process.waitForFinished(5000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(RoomClientProgramTest, RequestsByNameWithRepliesAndListsInParts) {
  // Five members in three parts go out as 1, 2 and 2. The client has to gather them and print one
  // line with all five, which the count of visitor lines below confirms.
  roomserver::RoomScript script;
  for (uint32_t user = 1; user <= 5; ++user)
    script.members.push_back(roomserver::RoomServerDouble::MemberBytes(user, "m" + std::to_string(user)));
  script.visitorParts = 3;
  script.replyResult = 7;
  script.echoChat = true;
  server.SetRoomScript(script);
  Run();
  ASSERT_TRUE(Printed("OnConnectionStatus status=2"));
  process.write("requestroomvisitor\n");
  ASSERT_TRUE(Printed("OnRcvRoomVisitor roomId=74565 count=5 members=1:m1,2:m2,3:m3,4:m4,5:m5"));
  process.write("sendjoinconf 1\n");
  ASSERT_TRUE(Printed("OnRcvConfJoinReply roomId=74565 result=7"));
  process.write("chat back\n");
  ASSERT_TRUE(Printed("OnRcvChatText roomId=74565 type=0 srcUser=100001 dstUser=0 isPublic=1 time=0 message=back "
                      "srcRoom=0 nick="));
  process.write("quit\n");
  ASSERT_TRUE(process.waitForFinished(5000));
  int visitors = 0;
  // Output still buffered when the process ended can be read after its exit, so this is the
  // complete list.
  std::vector<std::string> lines = Lines();
  for (const std::string& l : lines) visitors += l.rfind("OnRcvRoomVisitor", 0) == 0;
  EXPECT_EQ(visitors, 1);
  // A reply is printed twice: first as the general OnRoomMessage with the result as its code, then
  // as its own call. The check against begin() keeps at - 1 inside the vector.
  const auto at = std::find(lines.begin(), lines.end(), "OnRcvConfJoinReply roomId=74565 result=7");
  ASSERT_NE(at, lines.begin());
  EXPECT_EQ(*(at - 1), "OnRoomMessage roomId=74565 code=7 value1=0 value2=0 value3=0");
  EXPECT_EQ(server.CommandsOf(592).front().body, (roomserver::Bytes{1}));
}

TEST(RoomClientArgs, RefusesWhatItCannotUse) {
  // Each row has a fault of its own: no arguments, no port, a type other than 1 or 2, a room that
  // is no number, a digest that is too short, an option that is not known.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--server", "127.0.0.1", "--room", "1", "--type", "1", "--uin", "5"},
      {"--server", "127.0.0.1:99", "--room", "1", "--type", "3", "--uin", "5"},
      {"--server", "127.0.0.1:99", "--room", "x", "--type", "1", "--uin", "5"},
      {"--server", "127.0.0.1:99", "--room", "1", "--type", "1", "--uin", "5", "--digest", "abc"},
      {"--server", "127.0.0.1:99", "--room", "1", "--type", "1", "--uin", "5", "--colour"},
  };
  for (const auto& args : bad) {
    roomclient::Options options;
    std::string error;
    EXPECT_FALSE(roomclient::ParseArgs(args, options, error));
    EXPECT_FALSE(error.empty());
  }
  roomclient::Options options;
  std::string error;
  // Digest, nick and decode directory are left out here, so this also shows that they are
  // optional.
  ASSERT_TRUE(roomclient::ParseArgs({"--server", "localhost:4000", "--room", "9", "--type", "2", "--uin", "77"},
                                    options, error));
  EXPECT_EQ(options.host, "localhost");
  EXPECT_EQ(options.port, 4000u);
  EXPECT_EQ(options.room, 9u);
  EXPECT_EQ(options.type, 2);
  EXPECT_EQ(options.uin, 77u);
}

TEST(RoomClientOutput, TextsBecomeUtf8WithNewlinesEscaped) {
  std::vector<std::string> lines;
  roomclient::PrintingListener listener([&](const std::string& l) { lines.push_back(l); });
  // The two GBK characters become three UTF-8 bytes each, and the newline becomes a backslash and
  // an n, so that one call stays one output line.
  listener.OnRcvNtyMsg(3, "\xC4\xE3\xBA\xC3\nok");  // GBK
  listener.OnRcvChatAudio(3, 8, "abcd", 4);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "OnRcvNtyMsg roomId=3 text=\xE4\xBD\xA0\xE5\xA5\xBD\\nok");  // UTF-8
  EXPECT_EQ(lines[1], "OnRcvChatAudio roomId=3 userId=8 data=4 length=4");
}

}  // namespace
