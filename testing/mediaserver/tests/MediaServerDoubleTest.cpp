// The media server double against datagrams written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"
#include "testing/udpresponder/UdpResponder.h"

namespace {

using mediaserver::Bytes;
using testing_support::UdpResponder;
using testing_support::WaitFor;

// Lays out the 20-byte header big-endian without the server's own packet classes, so a mistake in
// those cannot hide in the expected bytes. The fields start at offsets 0, 2, 6, 10, 14, 16 and 18;
// command 770 (0x0302) becomes 03 02.
std::string Head(uint16_t version, uint32_t room, uint32_t user, uint32_t session, uint16_t command,
                 uint16_t sequence, uint16_t ack) {
  const uint8_t b[20] = {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version),
                         static_cast<uint8_t>(room >> 24),   static_cast<uint8_t>(room >> 16),
                         static_cast<uint8_t>(room >> 8),    static_cast<uint8_t>(room),
                         static_cast<uint8_t>(user >> 24),   static_cast<uint8_t>(user >> 16),
                         static_cast<uint8_t>(user >> 8),    static_cast<uint8_t>(user),
                         static_cast<uint8_t>(session >> 24), static_cast<uint8_t>(session >> 16),
                         static_cast<uint8_t>(session >> 8), static_cast<uint8_t>(session),
                         static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command),
                         static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence),
                         static_cast<uint8_t>(ack >> 8),     static_cast<uint8_t>(ack)};
  // The length is given because the header contains zero bytes.
  return std::string(reinterpret_cast<const char*>(b), 20);
}

// Each test gets a fresh server on an ephemeral port, so counters and members start empty.
class MediaServerDoubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    to = plat::net::MakeAddr(htonl(server.Address()), server.Port());
  }
  mediaserver::MediaServerDouble server;
  sockaddr_in to{};
};

TEST_F(MediaServerDoubleTest, EchoesProbesUpToTheSwitch) {
  mediaserver::Switches switches;
  switches.probeAnswers = 2;
  server.SetSwitches(switches);
  UdpResponder client;
  ASSERT_TRUE(client.Start());
  std::string probe(24, '\0');
  // Byte 15 is the low byte of the command. The version bytes stay zero, so this also shows that
  // probes are answered without a version match.
  probe[15] = 3;
  probe.replace(16, 4, "imq0");
  for (int i = 0; i < 3; ++i) client.SendTo(to, probe);
  // Once the third probe is counted its handling is over, so the number answered is final.
  ASSERT_TRUE(WaitFor([&] { return server.ProbesReceived() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return client.ReceivedCount() == 2; }));
  EXPECT_EQ(client.Received()[0].data, probe);
  EXPECT_EQ(server.ProbesAnswered(), 2u);
}

TEST_F(MediaServerDoubleTest, AnswersHelloAndKeepAliveInItsOwnVersion) {
  UdpResponder client;
  ASSERT_TRUE(client.Start());
  client.SendTo(to, Head(1, 70, 5001, 0x1234, 2, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return client.ReceivedCount() == 1; }));
  // The reply equals the hello itself: command 2 with sequence and ack both 0, and the same ids.
  EXPECT_EQ(client.Received()[0].data, Head(1, 70, 5001, 0x1234, 2, 0, 0));
  client.SendTo(to, Head(1, 70, 5001, 0x1234, 1, 9, 0) + std::string(1, '\x02'));
  ASSERT_TRUE(WaitFor([&] { return client.ReceivedCount() == 2; }));
  // The request's sequence 9 comes back as the ack, and its one body byte is not returned.
  EXPECT_EQ(client.Received()[1].data, Head(1, 70, 5001, 0x1234, 1, 0, 9));
}

TEST_F(MediaServerDoubleTest, HandsMediaToTheOtherMembersOfTheRoomOnly) {
  UdpResponder a, b, other;
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  ASSERT_TRUE(other.Start());
  mediaserver::Switches quiet;
  // Hellos still register members but get no reply, so the clients' counts below cover relayed
  // media alone.
  quiet.answerHello = false;
  server.SetSwitches(quiet);
  a.SendTo(to, Head(1, 70, 5001, 0xA, 2, 0, 0));
  b.SendTo(to, Head(1, 70, 5002, 0xB, 2, 0, 0));
  other.SendTo(to, Head(1, 71, 5003, 0xC, 2, 0, 0));
  // Datagrams from different sockets have no fixed order, and media reaches only members already
  // listed, so all three must be known first.
  ASSERT_TRUE(WaitFor([&] { return server.Members().size() == 3; }));

  // The explicit length 4 keeps the leading zero bytes; 0x1389 is 5001, the sender's user id.
  const std::string body = std::string("\x00\x00\x13\x89", 4) + "frame";
  for (uint16_t command : {uint16_t{770}, uint16_t{771}}) a.SendTo(to, Head(1, 70, 5001, 0xA, command, 0, 7) + body);
  ASSERT_TRUE(WaitFor([&] { return b.ReceivedCount() == 2; }));
  // Only the session changes, from 0xA to the receiver's 0xB; user 5001, ack 7 and the body pass
  // through as sent.
  EXPECT_EQ(b.Received()[0].data, Head(1, 70, 5001, 0xB, 770, 0, 7) + body);
  EXPECT_EQ(b.Received()[1].data, Head(1, 70, 5001, 0xB, 771, 0, 7) + body);
  // Counts datagrams that came in, not the copies sent out.
  EXPECT_EQ(server.MediaReceived().size(), 2u);
  EXPECT_EQ(a.ReceivedCount(), 0u);
  EXPECT_EQ(other.ReceivedCount(), 0u);
}

}  // namespace
