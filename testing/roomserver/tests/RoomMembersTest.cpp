// The room server double running a room with several members, against clients
// of raw datagrams built by hand: log-on replies of both room types, the
// visitor list, members coming and going, chat text public and private, and
// the microphone slots with their queue.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using roomserver::Bytes;
using testing_support::WaitFor;

constexpr uint32_t kRoom = 5;

void Be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void Le64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Length counting the closing NUL, the bytes, the NUL.
void Text(Bytes& b, const std::string& t) {
  Be16(b, static_cast<uint16_t>(t.size() + 1));
  b.insert(b.end(), t.begin(), t.end());
  b.push_back(0);
}
Bytes Dword(uint32_t v) {
  Bytes b;
  Be32(b, v);
  return b;
}
// One member: user, nick, face 1, custom face 0, level 1, rank 0, money and
// received 0, richer order 0, flags 0.
void Member(Bytes& b, uint32_t user, const std::string& nick) {
  Be32(b, user);
  Text(b, nick);
  Be16(b, 1);
  Be16(b, 0);
  b.push_back(1);
  Be16(b, 0);
  Le64(b, 0);
  Le64(b, 0);
  b.push_back(0);
  Be16(b, 0);
}

// A client speaking the room header: version 2, room, user, session, command,
// sequence, acknowledged sequence. It acknowledges every numbered notice and
// keeps them in order of arrival.
class RawClient {
 public:
  RawClient(uint16_t port, uint32_t room, uint32_t user) : room_(room), user_(user), session_(user * 7 + 1) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    server_.sin_family = AF_INET;
    server_.sin_port = htons(port);
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~RawClient() { ::close(fd_); }

  void Send(uint16_t command, uint16_t sequence, uint16_t ack, const Bytes& body = {}) {
    Bytes d;
    Be16(d, 2);
    Be32(d, room_);
    Be32(d, user_);
    Be32(d, session_);
    Be16(d, command);
    Be16(d, sequence);
    Be16(d, ack);
    d.insert(d.end(), body.begin(), body.end());
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
  }
  void Command(uint16_t command, const Bytes& body = {}) { Send(command, ++sequence_, 0, body); }
  // Hello, then the log-on: digest, second text, logon value, logon byte.
  void LogOn(const std::string& second) {
    Send(2, 0, 0);
    Bytes body;
    Text(body, "0123456789abcdef0123456789abcdef");
    Text(body, second);
    Le64(body, 0);
    body.push_back(0);
    Command(256, body);
  }

  // The n-th notice (from 1) of `command`, waiting for it within the time.
  Bytes Nth(uint16_t command, size_t n, int timeoutMs = 5000) {
    Bytes found;
    WaitFor(
        [&] {
          Pump();
          size_t seen = 0;
          for (const auto& [cmd, body] : notices_) {
            if (cmd == command && ++seen == n) {
              found = body;
              return true;
            }
          }
          return false;
        },
        timeoutMs);
    return found;
  }
  // The first notice of `command` that Next has not returned yet.
  Bytes Next(uint16_t command) { return Nth(command, ++taken_[command]); }
  size_t Count(uint16_t command) {
    Pump();
    size_t n = 0;
    for (const auto& notice : notices_) n += notice.first == command;
    return n;
  }
  // Commands of the notices so far, in order, from among `of`.
  std::vector<uint16_t> Order(std::initializer_list<uint16_t> of) {
    Pump();
    std::vector<uint16_t> out;
    for (const auto& notice : notices_)
      for (uint16_t c : of)
        if (notice.first == c) out.push_back(c);
    return out;
  }

 private:
  void Pump() {
    uint8_t buffer[2048];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 5) > 0) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 20) continue;
      const uint16_t cmd = static_cast<uint16_t>(buffer[14] << 8 | buffer[15]);
      const uint16_t seq = static_cast<uint16_t>(buffer[16] << 8 | buffer[17]);
      if (seq == 0) continue;
      Send(2, 0, seq);
      if (seq == lastSeq_) continue;  // a resend of the one acknowledged before
      lastSeq_ = seq;
      notices_.emplace_back(cmd, Bytes(buffer + 20, buffer + n));
    }
  }

  int fd_ = -1;
  sockaddr_in server_{};
  uint32_t room_, user_, session_;
  uint16_t sequence_ = 0;
  uint16_t lastSeq_ = 0;
  std::vector<std::pair<uint16_t, Bytes>> notices_;
  std::map<uint16_t, size_t> taken_;
};

class RoomMembers : public ::testing::Test {
 protected:
  void Host(int roomType) {
    ASSERT_TRUE(server.Start());
    roomserver::LogonReply reply;
    reply.roomType = roomType;
    reply.mediaPort = 9000;
    reply.mediaServers = {{0x7F000001, 0}};
    server.SetLogonReply(reply);
    server.HostRoom(kRoom);
  }
  roomserver::RoomServerDouble server;
};

// The type-2 log-on reply, field by field, for a member of the given name.
Bytes Type2Reply(const std::string& name) {
  Bytes b;
  Be16(b, 1);
  Text(b, name);
  for (uint16_t v : {1, 2, 3}) Be16(b, v);
  Le64(b, 1000);
  Le64(b, 2000);
  b.push_back(4);
  b.push_back(5);
  Text(b, "room");
  Text(b, "about");
  Text(b, "adv");
  b.push_back(1);
  b.push_back(0);
  Be16(b, 8);
  Be16(b, 2);
  Be16(b, 100);
  b.push_back(6);
  b.push_back(0);     // automatic microphone
  Be16(b, 9000);      // media port
  b.push_back(1);     // one server
  Be32(b, 0x7F000001);
  b.push_back(0);
  return b;
}

TEST_F(RoomMembers, LogOnRepliesVisitorListAndMembersComingAndGoing) {
  Host(2);
  RawClient a(server.Port(), kRoom, 10001), b(server.Port(), kRoom, 10002), c(server.Port(), kRoom, 10003);
  a.LogOn("ann");
  EXPECT_EQ(a.Next(256), Type2Reply("ann"));
  b.LogOn("bee");
  EXPECT_EQ(b.Next(256), Type2Reply("bee"));
  Bytes bee;
  Member(bee, 10002, "bee");
  EXPECT_EQ(a.Next(1024), bee);

  // Without a name of his own a member is called by his number.
  c.LogOn("");
  EXPECT_EQ(c.Next(256), Type2Reply("10003"));
  Bytes third;
  Member(third, 10003, "10003");
  EXPECT_EQ(a.Next(1024), third);
  EXPECT_EQ(b.Next(1024), third);

  b.Command(259);
  Bytes list;
  Be32(list, 0);
  Be16(list, 1);  // parts
  Be16(list, 0);  // this part
  Be16(list, 3);
  Member(list, 10001, "ann");
  Member(list, 10002, "bee");
  Member(list, 10003, "10003");
  EXPECT_EQ(b.Next(259), list);

  c.Command(257);
  EXPECT_EQ(a.Next(1025), Dword(10003));
  EXPECT_EQ(b.Next(1025), Dword(10003));
  EXPECT_TRUE(WaitFor([&] { return server.RoomMembers() == std::vector<uint32_t>{10001, 10002}; }));
  // Nobody heard of himself.
  EXPECT_EQ(a.Count(1024), 2u);
  EXPECT_EQ(c.Count(1024), 0u);
  EXPECT_EQ(c.Count(1025), 0u);
  EXPECT_TRUE(WaitFor([&] { return server.PendingNotices() == 0; }));
}

TEST_F(RoomMembers, TypeOneReplyAndALockedRoomKeepsThePasswordToItself) {
  ASSERT_TRUE(server.Start());
  roomserver::LogonReply reply;
  reply.roomType = 1;
  reply.roomPassword = "pw";
  server.SetLogonReply(reply);
  server.HostRoom(kRoom);
  RawClient a(server.Port(), kRoom, 10001), b(server.Port(), kRoom, 10002);
  a.LogOn("pw");
  Bytes expected;
  Be16(expected, 1);
  Text(expected, "10001");
  for (uint16_t v : {1, 2, 3}) Be16(expected, v);
  Le64(expected, 1000);
  Le64(expected, 2000);
  expected.push_back(4);
  Text(expected, "room");
  Text(expected, "about");
  Text(expected, "adv");
  for (uint8_t v : {1, 0}) expected.push_back(v);
  for (uint16_t v : {8, 2, 100}) Be16(expected, v);
  expected.push_back(6);
  EXPECT_EQ(a.Next(256), expected);
  // A wrong password: refused with 12, and no member.
  b.LogOn("bee");
  EXPECT_EQ(b.Next(256), (Bytes{0x00, 0x0C}));
  EXPECT_EQ(server.RoomMembers(), std::vector<uint32_t>{10001});
  EXPECT_EQ(a.Count(1024), 0u);
}

TEST_F(RoomMembers, ChatReachesTheOthersOrOnlyTheAddressee) {
  struct Case {
    int roomType;
  };
  for (const Case& k : {Case{1}, Case{2}}) {
    SCOPED_TRACE(k.roomType);
    roomserver::RoomServerDouble fresh;
    ASSERT_TRUE(fresh.Start());
    roomserver::LogonReply reply;
    reply.roomType = k.roomType;
    fresh.SetLogonReply(reply);
    fresh.HostRoom(kRoom);
    RawClient a(fresh.Port(), kRoom, 10001), b(fresh.Port(), kRoom, 10002), c(fresh.Port(), kRoom, 10003);
    a.LogOn("ann");
    ASSERT_FALSE(a.Next(256).empty());
    b.LogOn("bee");
    ASSERT_FALSE(b.Next(256).empty());
    c.LogOn("cat");
    ASSERT_FALSE(c.Next(256).empty());

    // Sent: type, destination, public, message (and the source room in type 2).
    const auto sent = [&](uint32_t to, uint8_t isPublic, const std::string& message) {
      Bytes body{0};
      Be32(body, to);
      body.push_back(isPublic);
      Text(body, message);
      if (k.roomType == 2) Be32(body, kRoom);
      return body;
    };
    // Received: type, source, destination, public, time, message (and the
    // source room and the sender's nick in type 2). The time is the double's.
    const auto received = [&](uint32_t to, uint8_t isPublic, const std::string& message, const Bytes& got) {
      Bytes body{0};
      Be32(body, 10001);
      Be32(body, to);
      body.push_back(isPublic);
      if (got.size() < 14) return false;
      const uint32_t time = static_cast<uint32_t>(got[10] << 24 | got[11] << 16 | got[12] << 8 | got[13]);
      const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
      EXPECT_LE(time, now);
      EXPECT_GE(time + 60, now);
      body.insert(body.end(), got.begin() + 10, got.begin() + 14);
      Text(body, message);
      if (k.roomType == 2) {
        Be32(body, kRoom);
        Text(body, "ann");
      }
      return got == body;
    };

    a.Command(768, sent(0, 1, "hi all"));
    EXPECT_TRUE(received(0, 1, "hi all", b.Next(768)));
    EXPECT_TRUE(received(0, 1, "hi all", c.Next(768)));
    a.Command(768, sent(10003, 0, "psst"));
    EXPECT_TRUE(received(10003, 0, "psst", c.Next(768)));
    // Only cat heard it: bee's next line is the public one after it.
    a.Command(768, sent(10002, 1, "to bee, aloud"));
    EXPECT_TRUE(received(10002, 1, "to bee, aloud", b.Next(768)));
    EXPECT_TRUE(received(10002, 1, "to bee, aloud", c.Next(768)));
    EXPECT_EQ(b.Count(768), 2u);
    EXPECT_EQ(a.Count(768), 0u);
  }
}

// A member of a ten-person room asks for the microphone as one of a big room
// does, and everyone hears who got it.
TEST_F(RoomMembers, InATenPersonRoomTheMicrophoneIsGivenToo) {
  Host(1);
  RawClient a(server.Port(), kRoom, 10001), b(server.Port(), kRoom, 10002);
  for (auto [client, name] : {std::pair{&a, "ann"}, std::pair{&b, "bee"}}) {
    client->LogOn(name);
    ASSERT_FALSE(client->Next(256).empty());
  }
  a.Command(592, Bytes{0});
  EXPECT_EQ(a.Next(592), (Bytes{0x00, 0x01}));
  Bytes join = Dword(10001);
  join.push_back(1);
  Be16(join, 60);
  Be32(join, 10001);
  for (RawClient* r : {&a, &b}) EXPECT_EQ(r->Next(1280), join);
  EXPECT_EQ(server.MicSlots(), (std::vector<uint32_t>{10001, 0}));
}

TEST_F(RoomMembers, MicrophoneSlotsAreGivenQueuedAndHandedOver) {
  Host(2);
  RawClient a(server.Port(), kRoom, 10001), b(server.Port(), kRoom, 10002), c(server.Port(), kRoom, 10003);
  for (auto [client, name] : {std::pair{&a, "ann"}, std::pair{&b, "bee"}, std::pair{&c, "cat"}}) {
    client->LogOn(name);
    ASSERT_FALSE(client->Next(256).empty());
  }
  // User, slot number, seconds, operator.
  const auto join = [](uint32_t user, uint8_t slot) {
    Bytes b = Dword(user);
    b.push_back(slot);
    Be16(b, 60);
    Be32(b, user);
    return b;
  };
  const Bytes accepted{0x00, 0x01};

  a.Command(592, Bytes{1});
  EXPECT_EQ(a.Next(592), accepted);
  for (RawClient* r : {&a, &b, &c}) EXPECT_EQ(r->Next(1280), join(10001, 1));
  // Slot 1 is taken: bee waits.
  b.Command(592, Bytes{1});
  for (RawClient* r : {&a, &b, &c}) EXPECT_EQ(r->Next(1283), Dword(10002));
  // Any slot: cat gets the second one.
  c.Command(592, Bytes{0});
  for (RawClient* r : {&a, &b, &c}) EXPECT_EQ(r->Next(1280), join(10003, 2));

  b.Command(598);
  Bytes waiting = Dword(10002);
  Be32(waiting, 0);
  EXPECT_EQ(b.Next(598), waiting);

  // Ann lets go: the slot goes to the first in the queue.
  a.Command(593);
  EXPECT_EQ(a.Next(593), accepted);
  for (RawClient* r : {&a, &b, &c}) {
    Bytes exit = Dword(10001);
    Be32(exit, 10001);
    EXPECT_EQ(r->Next(1281), exit);
    EXPECT_EQ(r->Next(1284), Dword(10002));
    EXPECT_EQ(r->Next(1280), join(10002, 1));
    EXPECT_EQ(r->Order({1280, 1281, 1283, 1284}), (std::vector<uint16_t>{1280, 1283, 1280, 1281, 1284, 1280}));
  }
  b.Command(598);
  EXPECT_EQ(b.Next(598), Dword(0));
  EXPECT_EQ(server.MicSlots(), (std::vector<uint32_t>{10002, 10003}));

  // Bee logs out on his slot: the others see it freed, then him gone.
  b.Command(257);
  for (RawClient* r : {&a, &c}) {
    Bytes exit = Dword(10002);
    Be32(exit, 10002);
    EXPECT_EQ(r->Next(1281), exit);
    EXPECT_EQ(r->Next(1025), Dword(10002));
  }
  EXPECT_EQ(server.MicSlots(), (std::vector<uint32_t>{0, 10003}));
  EXPECT_TRUE(WaitFor([&] { return server.PendingNotices() == 0; }));
}

TEST_F(RoomMembers, LeavingTheQueueAndOtherRoomsKeepTheirScript) {
  Host(2);
  roomserver::RoomScript script;
  script.members.push_back(roomserver::RoomServerDouble::MemberBytes(77, "scripted"));
  server.SetRoomScript(script);
  RawClient a(server.Port(), kRoom, 10001), b(server.Port(), kRoom, 10002), d(server.Port(), 6, 10004);
  a.LogOn("ann");
  b.LogOn("bee");
  ASSERT_FALSE(b.Next(256).empty());
  a.Command(592, Bytes{2});
  ASSERT_EQ(b.Next(1280), [] {
    Bytes j = Dword(10001);
    j.push_back(2);
    Be16(j, 60);
    Be32(j, 10001);
    return j;
  }());
  b.Command(592, Bytes{2});
  EXPECT_EQ(a.Next(1283), Dword(10002));
  // Leaving the queue is an exit too.
  b.Command(593);
  EXPECT_EQ(b.Next(593), (Bytes{0x00, 0x01}));
  EXPECT_EQ(a.Next(1284), Dword(10002));
  EXPECT_TRUE(server.MicQueue().empty());

  // A client of another room gets the scripted list, and the members never
  // hear of him.
  d.LogOn("dan");
  ASSERT_FALSE(d.Next(256).empty());
  d.Command(259);
  Bytes list;
  Be32(list, 0);
  Be16(list, 1);
  Be16(list, 0);
  Be16(list, 1);
  Member(list, 77, "scripted");
  EXPECT_EQ(d.Next(259), list);
  EXPECT_EQ(a.Count(1024), 1u);
  EXPECT_EQ(server.RoomMembers(), (std::vector<uint32_t>{10001, 10002}));
}

}  // namespace
