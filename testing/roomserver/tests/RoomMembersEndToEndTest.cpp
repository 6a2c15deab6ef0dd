// A room of the roomserverd program with three roomclient members on one
// loopback address, its media through the media server double: log-on
// replies, members online and offline, the visitor list, chat text public and
// private, the microphone queue's hand-over and a member's audio.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/ChildProgram.h"
#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"

namespace {

using testing_support::WaitFor;

constexpr const char* kHost = "127.0.0.91";

// Narrow literals are GBK here; the programs read and print UTF-8.
std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

using Program = testing_support::ChildProgram;
using testing_support::Beside;

TEST(RoomMembersEndToEnd, ThreeMembersChatQueueForTheMicrophoneAndHearEachOther) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, kHost));
  // Port 0: the program says which one it took.
  Program server("roomserverd", {"0", "--ip", kHost, "--room", "5", "--type", "2", "--media",
                                 QString("%1:%2").arg(kHost).arg(media.Port()), "--idle", "60"});
  ASSERT_TRUE(server.Started());
  ASSERT_TRUE(server.Printed(std::string("roomserverd listening on ") + kHost + ":"));
  const std::string listening = server.Lines().front();
  const QString address = QString::fromStdString(listening.substr(listening.rfind(' ') + 1));

  const auto member = [&](const char* uin, const std::string& nick) {
    return std::make_unique<Program>("roomclient", QStringList{"--server", address, "--room", "5", "--type", "2",
                                                               "--uin", uin, "--nick", QString::fromStdString(nick)});
  };
  const std::string reply = " money=1000 received=2000 roomName=room mediaServers=1";
  const auto online = [](const char* uin, const std::string& nick) {
    return std::string("OnRcvUserOnline roomId=5 userId=") + uin + " status=0 nick=" + nick +
           " face=1 rank=0 memberKind=3 money=0 level=1 received=0 customFace=0 richerOrder=0";
  };

  auto a = member("10001", "ann");
  ASSERT_TRUE(a->Printed("OnRcvLogonRoomReply roomId=5 ownName=ann" + reply)) << a->Output();
  auto b = member("10002", "bee");
  ASSERT_TRUE(b->Printed("OnRcvLogonRoomReply roomId=5 ownName=bee" + reply)) << b->Output();
  EXPECT_TRUE(a->Printed(online("10002", "bee")));
  const std::string cat = U(u8"猫");
  auto c = member("10003", cat);
  ASSERT_TRUE(c->Printed("OnRcvLogonRoomReply roomId=5 ownName=" + cat + reply)) << c->Output();
  EXPECT_TRUE(a->Printed(online("10003", cat)));
  EXPECT_TRUE(b->Printed(online("10003", cat)));
  EXPECT_EQ(c->Count("OnRcvUserOnline"), 0u);

  b->Command("requestroomvisitor");
  EXPECT_TRUE(b->Printed("OnRcvRoomVisitor roomId=5 count=3 members=10001:ann,10002:bee,10003:" + cat));

  // Public text reaches the others with the sender's number and nick; a
  // private line only its addressee.
  const auto heard = [](const char* to, const char* isPublic) {
    return std::string("OnRcvChatText roomId=5 type=0 srcUser=10001 dstUser=") + to + " isPublic=" + isPublic +
           " time=";
  };
  const std::string hello = U(u8"hello 世界");
  a->Command("chat " + hello);
  EXPECT_TRUE(b->Printed(heard("0", "1"), " message=" + hello + " srcRoom=0 nick=ann"));
  EXPECT_TRUE(c->Printed(heard("0", "1"), " message=" + hello + " srcRoom=0 nick=ann"));
  a->Command("sendchattext 0 0 10003 0 psst");
  EXPECT_TRUE(c->Printed(heard("10003", "0"), " message=psst srcRoom=0 nick=ann"));
  a->Command("chat again");
  EXPECT_TRUE(b->Printed(heard("0", "1"), " message=again srcRoom=0 nick=ann"));
  EXPECT_EQ(b->Count("OnRcvChatText"), 2u);
  EXPECT_EQ(a->Count("OnRcvChatText"), 0u);

  // Bee takes slot 1; ann asks for it too and waits; bee's exit hands it on.
  b->Command("sendjoinconf 1");
  for (Program* p : {a.get(), b.get(), c.get()})
    EXPECT_TRUE(p->Printed("OnRcvConfJoin roomId=5 userId=10002 micIndex=1 maxMicTime=60 operatorId=10002"));
  EXPECT_TRUE(b->Printed("OnRcvConfJoinReply roomId=5 result=1"));
  a->Command("sendjoinconf 1");
  for (Program* p : {a.get(), b.get(), c.get()}) EXPECT_TRUE(p->Printed("OnRcvAddCfWait roomId=5 userId=10001"));
  a->Command("requestroomcfwaitlist");
  EXPECT_TRUE(a->Printed("OnRcvCfWaitList roomId=5 waitList=10001"));
  b->Command("sendexitconf");
  EXPECT_TRUE(b->Printed("OnRcvConfExitReply roomId=5 result=1"));
  for (Program* p : {a.get(), b.get(), c.get()}) {
    EXPECT_TRUE(p->Printed("OnRcvConfExit roomId=5 userId=10002 operatorId=10002"));
    EXPECT_TRUE(p->Printed("OnRcvRemoveCfWait roomId=5 userId=10001"));
    EXPECT_TRUE(p->Printed("OnRcvConfJoin roomId=5 userId=10001 micIndex=1 maxMicTime=60 operatorId=10001"));
  }
  a->Command("requestroomcfwaitlist");
  EXPECT_TRUE(a->PrintedLine("OnRcvCfWaitList roomId=5 waitList="));

  // Ann's audio reaches the others through the media server named by the
  // room. Frames are sent until one arrives: each media channel announces
  // itself to the server once its probe is over.
  const std::string voice = "OnRcvChatAudio roomId=5 userId=10001 data=5 length=5";
  EXPECT_TRUE(WaitFor([&] {
    if (b->Count(voice) > 0 && c->Count(voice) > 0) return true;
    a->Command("sendchataudio 0 0 voice");
    testing_support::PumpFor(100);
    return b->Count(voice) > 0 && c->Count(voice) > 0;
  })) << b->Output();

  // The cat leaves: the others hear it.
  c->Command("close");
  EXPECT_TRUE(a->Printed("OnRcvUserOffline roomId=5 userId=10003"));
  EXPECT_TRUE(b->Printed("OnRcvUserOffline roomId=5 userId=10003"));
  EXPECT_EQ(a->Count("OnRcvUserOffline"), 1u);
}

TEST(RoomMembersEndToEnd, TheProgramRefusesWhatItCannotRun) {
  struct Case {
    QStringList args;
  };
  for (const Case& k : {Case{{"0", "--room", "5"}},                          // a room without its type
                        Case{{"0", "--type", "2", "--room", "x"}},
                        Case{{"0", "--type", "2", "--media", "10.0.0.1:5000"}},  // off the machine
                        Case{{"0", "--type", "2", "--media", "127.0.0.1"}},
                        Case{{"0", "--ip", "192.168.1.1"}}}) {
    QProcess process;
    process.start(Beside("roomserverd"), k.args);
    ASSERT_TRUE(process.waitForFinished(5000)) << k.args.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 2) << k.args.join(' ').toStdString();
  }
}

}  // namespace
