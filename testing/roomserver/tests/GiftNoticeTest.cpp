// The room server double's gifts, with clients of raw datagrams built by
// hand: a gift (769) reaches every client of the sender's room as 1792, the
// sender's and the receiver's copies with their own balances, other rooms
// hear nothing, and a gift the sender cannot pay is not given.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using roomserver::Bytes;
using testing_support::WaitFor;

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

// A client speaking the room header: version, room, user, session, command,
// sequence, acknowledged sequence, all big-endian.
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
  void Hello() { Send(2, 0, 0); }
  void Command(uint16_t command, const Bytes& body) { Send(command, ++sequence_, 0, body); }
  // The body of the next notice of `command`, acknowledged; none within the time.
  std::optional<Bytes> Notice(uint16_t command, int timeoutMs = 5000) {
    uint8_t buffer[2048];
    std::optional<Bytes> found;
    WaitFor(
        [&] {
          pollfd p{fd_, POLLIN, 0};
          if (::poll(&p, 1, 10) <= 0) return false;
          const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
          if (n < 20) return false;
          const uint16_t cmd = static_cast<uint16_t>(buffer[14] << 8 | buffer[15]);
          const uint16_t seq = static_cast<uint16_t>(buffer[16] << 8 | buffer[17]);
          if (seq == 0) return false;
          Send(2, 0, seq);
          if (cmd != command) return false;
          found = Bytes(buffer + 20, buffer + n);
          return true;
        },
        timeoutMs);
    return found;
  }

 private:
  int fd_ = -1;
  sockaddr_in server_{};
  uint32_t room_, user_, session_;
  uint16_t sequence_ = 0;
};

Bytes GiftBody(uint32_t src, uint32_t dst, uint32_t gift, uint32_t amount) {
  Bytes b;
  for (uint32_t v : {src, dst, gift, amount}) Be32(b, v);
  return b;
}

TEST(RoomServerGifts, AGiftReachesTheWholeRoomWithEachSidesBalances) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start());
  server.SetBalance(11, 10000, 5);
  server.SetBalance(22, 0, 100);
  RawClient a(server.Port(), 5, 11), b(server.Port(), 5, 22), c(server.Port(), 5, 33), d(server.Port(), 6, 44);
  for (RawClient* client : {&b, &c, &d}) client->Hello();
  ASSERT_TRUE(WaitFor([&] { return server.Users().size() == 3; }, 5000));

  // 3 of the second gift of the first kind, 1000 each, to 22.
  a.Command(769, Bytes{0, 0, 0, 22, 0x00, 0x0F, 0x42, 0x42, 0, 0, 0, 3});
  Bytes toA = GiftBody(11, 22, 1000002, 3);
  Le64(toA, 7000);
  Le64(toA, 5);
  Bytes toB = GiftBody(11, 22, 1000002, 3);
  Le64(toB, 0);
  Le64(toB, 100 + 2100);  // 70 per cent of the value
  EXPECT_EQ(a.Notice(1792), toA);
  EXPECT_EQ(b.Notice(1792), toB);
  EXPECT_EQ(c.Notice(1792), GiftBody(11, 22, 1000002, 3));
  // Room 6 was never told: nothing is waiting for it.
  EXPECT_TRUE(WaitFor([&] { return server.PendingNotices() == 0; }, 5000));
  EXPECT_EQ(server.Balance(11), (std::pair<uint64_t, uint64_t>{7000, 5}));
  EXPECT_EQ(server.Balance(22), (std::pair<uint64_t, uint64_t>{0, 2200}));
}

TEST(RoomServerGifts, WhatTheSenderCannotPayOrNoGiftIsNotGiven) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start());
  server.SetBalance(11, 2999, 0);
  RawClient a(server.Port(), 5, 11);
  a.Command(769, Bytes{0, 0, 0, 22, 0x00, 0x1E, 0x84, 0x81, 0, 0, 0, 3});  // 3000 > 2999
  a.Command(769, Bytes{0, 0, 0, 22, 0x00, 0x3D, 0x09, 0x00, 0, 0, 0, 1});  // 4000000: no gift
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(769).size() == 2; }, 5000));
  EXPECT_EQ(server.PendingNotices(), 0u);
  EXPECT_EQ(server.Balance(11), (std::pair<uint64_t, uint64_t>{2999, 0}));
  // Enough now: the same gift goes.
  server.SetBalance(11, 3000, 0);
  a.Command(769, Bytes{0, 0, 0, 22, 0x00, 0x1E, 0x84, 0x81, 0, 0, 0, 3});
  Bytes toA = GiftBody(11, 22, 2000001, 3);
  Le64(toA, 0);
  Le64(toA, 0);
  EXPECT_EQ(a.Notice(1792), toA);
}

TEST(RoomServerGifts, PricesByPosition) {
  struct Case {
    uint32_t id;
    uint64_t price;
  };
  for (const Case& c : {Case{1000001, 1000}, Case{1000005, 1000}, Case{2000006, 10000}, Case{2000007, 10000},
                        Case{3000008, 100000}, Case{3000009, 1000000}, Case{3000010, 1000000}, Case{3000011, 0},
                        Case{1000000, 0}, Case{4000001, 0}, Case{0, 0}})
    EXPECT_EQ(roomserver::RoomServerDouble::GiftPrice(c.id), c.price) << c.id;
}

}  // namespace
