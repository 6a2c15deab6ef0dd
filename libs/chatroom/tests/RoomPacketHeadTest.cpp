/*
 * Checks RoomPacketHead against hand-written bytes in each direction, not by a round trip, so the
 * same mistake in writing and reading cannot cancel itself out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/chatroom/RoomPacketHead.h"

namespace {

typedef std::vector<BYTE> Bytes;

TEST(RoomPacketHeadTest, WritesTwentyBigEndianBytes) {
  RoomPacketHead head;
  head.version = 2;
  head.roomId = 0x01020304;
  head.userId = 0xA0B0C0D0;
  head.session = 0x11223344;
  head.command = 768;
  head.sequence = 0xFFFF;
  head.ackSequence = 0x0102;
  OutPacket out;
  head.Write(out);
  // Fields follow each other without padding; command 768, for instance, is 0x03, 0x00 at offset
  // 14.
  const Bytes expected = {0x00, 0x02, 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,
                          0x11, 0x22, 0x33, 0x44, 0x03, 0x00, 0xFF, 0xFF, 0x01, 0x02};
  EXPECT_EQ(Bytes(out.getData(), out.getData() + out.getLength()), expected);
}

TEST(RoomPacketHeadTest, ReadsFieldsOfAReceivedDatagram) {
  // Here 0x3039 is room 12345, 0x000186A0 user 100000 and 0x0259 command 601. The 21st byte, 0xEE,
  // lies behind the head and must not affect any field.
  const Bytes datagram = {0x00, 0x01, 0x00, 0x00, 0x30, 0x39, 0x00, 0x01, 0x86, 0xA0,
                          0x7F, 0xFF, 0xFF, 0xFF, 0x02, 0x59, 0x00, 0x2A, 0x00, 0x07, 0xEE};
  UdpInPacket in;
  in.setData(datagram.data(), static_cast<WORD>(datagram.size()));
  const RoomPacketHead head = RoomPacketHead::From(in);
  EXPECT_EQ(head.version, 1);
  EXPECT_EQ(head.roomId, 12345u);
  EXPECT_EQ(head.userId, 100000u);
  EXPECT_EQ(head.session, 0x7FFFFFFFu);
  EXPECT_EQ(head.command, 601);
  EXPECT_EQ(head.sequence, 42);
  EXPECT_EQ(head.ackSequence, 7);
}

TEST(RoomPacketHeadTest, ShortDatagramReadsAsZeros) {
  // One byte short of a full head. The non-zero filler would expose a partial read, for example as
  // version 0x5A5A.
  const Bytes datagram(19, 0x5A);
  UdpInPacket in;
  in.setData(datagram.data(), static_cast<WORD>(datagram.size()));
  const RoomPacketHead head = RoomPacketHead::From(in);
  EXPECT_EQ(head.version, 0);
  EXPECT_EQ(head.roomId, 0u);
  EXPECT_EQ(head.userId, 0u);
  EXPECT_EQ(head.session, 0u);
  EXPECT_EQ(head.command, 0);
  EXPECT_EQ(head.sequence, 0);
  EXPECT_EQ(head.ackSequence, 0);
}

}  // namespace
