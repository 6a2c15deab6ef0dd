// The desk-server stand-in: its state bytes at their offsets, and its
// listener with a raw client on loopback.
#include "testing/deskhost/DeskHost.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskState.h"

using testing_support::WaitFor;

namespace {

// The offsets follow from the packed layout: 29 bytes of header, 40 of room name, then the path
// length at 69 and the two path bytes at 73. Every later offset here depends on that path being
// two bytes long.
TEST(DeskHostState, FieldsAtTheirOffsets) {
  deskhost::DeskDescription d;
  d.listenPort = 0x1234;
  d.configPath = "ab";
  d.roomName = std::string(45, 'n');
  d.chairs.resize(1);
  d.chairs[0].seated = deskhost::DeskPlayer{};
  d.chairs[0].seated->userId = 0x0A0B0C0D;
  d.self.nickname = "me";
  const std::string s = deskhost::BuildDeskState(d);
  // The 45-byte name is cut to 40, so the path length must follow at once.
  EXPECT_EQ(s.substr(29, 40), std::string(40, 'n'));
  EXPECT_EQ(s.substr(69, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(s.substr(73, 2), "ab");
  EXPECT_EQ(s.substr(75, 4), std::string("\x34\x12\x00\x00", 4));
  EXPECT_EQ(s.substr(83, 4), std::string("\x01\x00\x00\x00", 4));
  // The own record starts at 95, after five 4-byte numbers from 75 on, and holds the nickname at
  // its offset 17.
  EXPECT_EQ(s.substr(95 + 17, 3), std::string("me\0", 3));
  // 95 plus the 107-byte record gives 202, the seated flag of the first chair.
  EXPECT_EQ(s.substr(202, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(s.substr(206, 4), std::string("\x0D\x0C\x0B\x0A", 4));
  // After the flag come the 115-byte player entry (107 + 8), the watcher count and the common
  // count, 329 bytes in all.
  EXPECT_EQ(s.size(), 202u + 4 + 115 + 4 + 4);
}

TEST(DeskHost, RecordsMessagesInjectsNoticesAndCloses) {
  deskhost::DeskHost host;
  // A refused address must leave the host able to listen afterwards.
  ASSERT_FALSE(host.Listen("10.0.0.1"));
  ASSERT_TRUE(host.Listen("127.0.0.1"));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(host.Port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string two = std::string("\x04\x00\x01\x22", 4) + std::string("\x05\x00\x02\x22\x07", 5);
  // Three bytes end inside the first message's header, so the host must keep the fragment until
  // the second send completes it and brings the next message.
  ASSERT_EQ(::send(fd, two.data(), 3, 0), 3);
  ASSERT_EQ(::send(fd, two.data() + 3, two.size() - 3, 0), static_cast<ssize_t>(two.size() - 3));
  ASSERT_TRUE(WaitFor([&] { return host.Messages().size() == 2; }));
  EXPECT_EQ(host.Messages()[1], std::string("\x05\x00\x02\x22\x07", 5));
  host.Inject(std::string("\x04\x00\x08\x31", 4));
  char buf[16];
  ASSERT_EQ(::recv(fd, buf, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(buf, 4), std::string("\x04\x00\x08\x31", 4));
  host.CloseConnection();
  // Zero from recv means the host closed the connection in order.
  EXPECT_EQ(::recv(fd, buf, sizeof buf, 0), 0);
  ::close(fd);
  EXPECT_EQ(host.Accepted(), 1);
}

}  // namespace
