// Packet buffers against bytes written out by hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "client/core/Packet.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the bytes from the start of the buffer up to the current length, so later writes to the
// packet do not change the result.
Bytes written(const OutPacket& p) { return Bytes(p.getData(), p.getData() + p.getLength()); }

// Fills an out packet with `count` filler bytes.
void fill(OutPacket& p, UINT count, BYTE value = 0xEE) {
  for (UINT i = 0; i < count; ++i) p.writeByte(value);
  // The packet must be empty on entry, as the check compares the total length with `count`. A
  // failure here ends this helper but not the test that called it.
  ASSERT_EQ(p.getLength(), count);
}

// The size is narrowed to a WORD, so test data must stay below 65536 bytes. The packet is returned
// by value with its cursor still at the position setData chose.
UdpInPacket inPacket(const Bytes& bytes) {
  UdpInPacket p;
  p.setData(bytes.data(), static_cast<WORD>(bytes.size()));
  return p;
}

// ---- writing ----------------------------------------------------------------

TEST(OutPacketTest, NumbersAreBigEndianAndChain) {
  OutPacket p;
  p.writeWord(0x1234);
  p.writeDword(0xA1B2C3D4);
  p << BYTE(0x01) << BYTE(0xFF);
  EXPECT_EQ(written(p), (Bytes{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0xFF}));
}

// The prefix is a big-endian word that counts the NUL as well: "ab" gives 3, then three bytes. A
// null text writes nothing at all, not even a prefix, which sets it apart from an empty one.
TEST(OutPacketTest, StringsCarryLengthWithNul) {
  struct Case {
    const char* text;
    UINT length;
    Bytes expected;
  } cases[] = {
      {"", 0, {0x00, 0x01, 0x00}},
      {"ab", 2, {0x00, 0x03, 'a', 'b', 0x00}},
      // GBK bytes go through untouched; the length counts bytes.
      {"\xC4\xE3\xBA\xC3", 4, {0x00, 0x05, 0xC4, 0xE3, 0xBA, 0xC3, 0x00}},
      {nullptr, 5, {}},
  };
  for (const Case& c : cases) {
    OutPacket p;
    p.writeString(c.text, c.length);
    EXPECT_EQ(written(p), c.expected) << (c.text ? c.text : "(null)");
  }
}

// Neither call writes a length prefix. writeText adds a NUL after the text, writeData adds
// nothing, and both ignore a null source whatever length is given.
TEST(OutPacketTest, TextAndRawRuns) {
  OutPacket p;
  p.writeText("ab", 2);
  p.writeData("\x01\x02\x03", 3);
  p.writeText(nullptr, 4);
  p.writeData(nullptr, 4);
  EXPECT_EQ(written(p), (Bytes{'a', 'b', 0x00, 0x01, 0x02, 0x03}));
}

// A string ending past capacity - 2 is left out whole; what still fits after
// it goes right after the previous field.
TEST(OutPacketTest, StringBoundLeavesItOutButLaterFieldsFit) {
  struct Case {
    UINT before;       // bytes already written
    UINT length;       // text length without NUL
    bool stringWritten;
  } cases[] = {
      {1500, 33, true},   // L = 34 ends exactly at 1534
      {1500, 34, false},  // L = 35 ends at 1535
      {1524, 20, false},
      {0, 1533, true},    // 1534 bytes of L: the whole buffer with its prefix
      {0, 1534, false},
  };
  const std::string text(1600, 'x');
  for (const Case& c : cases) {
    OutPacket p;
    fill(p, c.before);
    p.writeString(text.c_str(), c.length);
    // A string takes a 2-byte prefix, the text and a NUL. With 1500 bytes before it, 33 characters
    // need 36 and reach 1536, the capacity; 34 characters would need one more, so the length stays
    // at 1500 and not even the prefix is left behind.
    const UINT afterString = c.before + (c.stringWritten ? 2 + c.length + 1 : 0);
    ASSERT_EQ(p.getLength(), afterString) << c.before << "+" << c.length;
    p.writeDword(0x01020304);
    // In the two cases where the string fits, the buffer is full and there is no room for the
    // dword, so its bytes are checked just for the refused strings.
    if (afterString + 4 <= PACKET_CAPACITY) {
      ASSERT_EQ(p.getLength(), afterString + 4);
      EXPECT_EQ(Bytes(p.getData() + afterString, p.getData() + afterString + 4), (Bytes{1, 2, 3, 4}));
    }
  }
}

// A field goes in whole or not at all. Each pair of cases ends exactly at 1536 and then one byte
// past it: a dword after 1532 bytes fits, after 1533 it leaves the length unchanged.
TEST(OutPacketTest, FieldsThatDoNotFitAreSkipped) {
  struct Case {
    UINT before;
    int kind;  // 1 byte, 2 word, 4 dword, 5 text of 3 (+NUL), 6 data of 4
    bool written;
  } cases[] = {
      {1535, 1, true},  {1536, 1, false}, {1534, 2, true},  {1535, 2, false},
      {1532, 4, true},  {1533, 4, false}, {1532, 5, true},  {1533, 5, false},
      {1532, 6, true},  {1533, 6, false},
  };
  for (const Case& c : cases) {
    OutPacket p;
    fill(p, c.before);
    UINT size = 0;
    switch (c.kind) {
      case 1: p.writeByte(0x11); size = 1; break;
      case 2: p.writeWord(0x1122); size = 2; break;
      case 4: p.writeDword(0x11223344); size = 4; break;
      case 5: p.writeText("abc", 3); size = 4; break;
      case 6: p.writeData("abcd", 4); size = 4; break;
    }
    EXPECT_EQ(p.getLength(), c.before + (c.written ? size : 0)) << c.before << " kind " << c.kind;
  }
}

// Lengths near 2^32 must not wrap the bound and let a copy run wild.
TEST(OutPacketTest, HugeLengthsAreRefused) {
  OutPacket p;
  fill(p, 10);
  const char small[4] = "abc";
  // In 32 bits 10 + 0xFFFFFFFF wraps to 9, which looks as if it fits. The bound therefore has to
  // compare the length with the room left, not add it to the position.
  p.writeData(small, 0xFFFFFFFFu);
  p.writeData(small, 0xFFFFFFF8u);
  p.writeText(small, 0xFFFFFFFFu);
  // The NUL has to be counted without wrapping too: 10 + 0xFFFFFFF5 + 1 comes to exactly 0.
  p.writeText(small, 0xFFFFFFF5u);
  p.writeString(small, 0xFFFFFFFFu);
  p.writeString(small, 0xFFFFFFF0u);
  EXPECT_EQ(p.getLength(), 10u);
}

TEST(OutPacketTest, SkipReservesAndSetCursorFillsLater) {
  OutPacket p;
  p.writeByte(0xAA);
  // The return value is the start of the two reserved bytes, offset 1, while writing continues at
  // offset 3.
  BYTE* reserved = p.skip(2);
  EXPECT_EQ(reserved, p.getData() + 1);
  p.writeByte(0xBB);
  // setCursor returns the position it replaces, offset 4 here, so the caller can go back once the
  // gap is filled.
  BYTE* end = p.setCursor(reserved);
  EXPECT_EQ(end, p.getData() + 4);
  p.writeWord(0x0102);
  // Without this the cursor would stay at offset 3, and the next write would land on the 0xBB.
  p.setCursor(end);
  EXPECT_EQ(written(p), (Bytes{0xAA, 0x01, 0x02, 0xBB}));
}

// A copy must carry the write position over and point it into its own buffer. If it still pointed
// into the source, the 3 written to b would end up in a.
TEST(OutPacketTest, CopyOwnsItsBuffer) {
  OutPacket a;
  a.writeWord(0x0102);
  OutPacket b(a);
  EXPECT_NE(b.getData(), a.getData());
  b.writeByte(3);
  EXPECT_EQ(written(a), (Bytes{1, 2}));
  EXPECT_EQ(written(b), (Bytes{1, 2, 3}));
  OutPacket c;
  c = b;
  c.writeByte(4);
  EXPECT_EQ(written(b), (Bytes{1, 2, 3}));
  EXPECT_EQ(written(c), (Bytes{1, 2, 3, 4}));
}

// ---- reading ----------------------------------------------------------------

TEST(InPacketTest, NumbersAndLenientShortReads) {
  // Nine bytes: a word and a dword take six and leave 07 08 09. A dword read that falls short
  // returns 0 and leaves the cursor alone, so the smaller reads after it still get those bytes.
  UdpInPacket p = inPacket({0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x07, 0x08, 0x09});
  EXPECT_EQ(p.readWord(), 0x1234);
  EXPECT_EQ(p.readDword(), 0xA1B2C3D4u);
  // Three bytes left: the u32 is not there and nothing is consumed.
  EXPECT_EQ(p.readDword(), 0u);
  BYTE b = 0xFF;
  p >> b;
  EXPECT_EQ(b, 0x07);
  EXPECT_EQ(p.readDword(), 0u);
  EXPECT_EQ(p.readWord(), 0x0809);
  EXPECT_EQ(p.readWord(), 0);
  // Preset to 0xFF so that the 0 below shows that a read past the end stores a zero instead of
  // leaving the variable as it was.
  b = 0xFF;
  p >> b;
  EXPECT_EQ(b, 0);
}

TEST(InPacketTest, ByteReadsChain) {
  UdpInPacket p = inPacket({1, 2});
  BYTE a = 0, b = 0, c = 9;
  p >> a >> b >> c;
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 0);
}

// Here a short read differs from the number reads: the destination is not zeroed but left as it
// was. The cursor does not move either, so the remaining 5 can still be read.
TEST(InPacketTest, ReadDataLeavesDestinationWhenShort) {
  UdpInPacket p = inPacket({1, 2, 3, 4, 5});
  BYTE dest[4] = {9, 9, 9, 9};
  p.readData(dest, 4);
  EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{1, 2, 3, 4}));
  BYTE more[4] = {9, 9, 9, 9};
  p.readData(more, 2);
  EXPECT_EQ(Bytes(more, more + 4), (Bytes{9, 9, 9, 9}));
  BYTE last = 0;
  p >> last;
  EXPECT_EQ(last, 5);
}

// The prefix counts the NUL, so 00 03 yields two characters and moves the cursor by five. A prefix
// that is 0 or reaches past the end is consumed by itself, leaving the cursor at 2, while an
// incomplete prefix is not consumed. In "no NUL" the prefix of 2 gives "h", and the "i" is used up
// as the terminator.
TEST(InPacketTest, ReadStringCases) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;       // expected result text (its `length` bytes)
    UINT cursorAfter;       // cursor offset after the read
  } cases[] = {
      {"normal", {0x00, 0x03, 'h', 'i', 0x00, 0x77}, "hi", 5},
      {"empty text", {0x00, 0x01, 0x00, 0x77}, "", 3},
      {"length 0", {0x00, 0x00, 'h', 'i'}, "", 2},
      {"length past end", {0x00, 0x05, 'h', 'i', 0x00}, "", 2},
      {"only one byte", {0x00}, "", 0},
      {"nothing", {}, "", 0},
      // The last byte is taken as the NUL without being checked.
      {"no NUL", {0x00, 0x02, 'h', 'i'}, "h", 4},
  };
  for (const Case& c : cases) {
    UdpInPacket p = inPacket(c.bytes);
    PacketString s;
    // Stale values go in first, so a failing read that forgot to reset the result would be
    // noticed.
    s.text = "junk";
    s.length = 4;
    p.readString(s);
    EXPECT_EQ(std::string(s.text, s.length), c.text) << c.name;
    EXPECT_EQ(static_cast<UINT>(p.getCursor() - p.getData()), c.cursorAfter) << c.name;
    ASSERT_NE(s.text, nullptr);
    // Even a failed read must give a pointer to a terminated empty string, so callers can use it
    // without a null check.
    if (s.length == 0) {
      EXPECT_EQ(s.text[0], '\0') << c.name;
    }
    if (s.length) {
      // A view into the packet, not a copy.
      EXPECT_EQ(reinterpret_cast<const BYTE*>(s.text), p.getData() + 2) << c.name;
    }
  }
}

// ---- the IM header ----------------------------------------------------------

const Bytes kHeader = {
    0x00, 0x01,              // version
    0xA1, 0xB2, 0xC3, 0xD4,  // reserved
    0x00, 0x98, 0x96, 0x7F,  // uin 9999999
    0xDE, 0xAD, 0xBE, 0xEF,  // session id
    0x01, 0x02,              // command
    0xFF, 0xFE,              // seq
    0x12, 0x34,              // check
};

// The header takes 20 bytes and every field is big-endian. setData parses it and leaves the cursor
// at offset 20, so the first read returns the body byte.
TEST(UdpInPacketTest, ParsesHeaderAndStopsOnBody) {
  Bytes datagram = kHeader;
  datagram.push_back(0x5A);
  UdpInPacket p = inPacket(datagram);
  EXPECT_EQ(p.getSize(), 21u);
  EXPECT_EQ(p.getVersion(), 1);
  EXPECT_EQ(p.getReserved(), 0xA1B2C3D4u);
  EXPECT_EQ(p.getUin(), 9999999u);
  EXPECT_EQ(p.getSessionId(), 0xDEADBEEFu);
  EXPECT_EQ(p.getCommand(), 0x0102);
  EXPECT_EQ(p.getSeq(), 0xFFFE);
  EXPECT_EQ(p.getCheck(), 0x1234);
  BYTE b = 0;
  p >> b;
  EXPECT_EQ(b, 0x5A);
}

// One byte short of a header, nothing is parsed, not even the fields that are complete. All fields
// read 0, and the raw bytes remain readable from offset 0.
TEST(UdpInPacketTest, ShortDatagramKeepsHeaderZero) {
  const Bytes datagram(kHeader.begin(), kHeader.begin() + 19);
  UdpInPacket p = inPacket(datagram);
  EXPECT_EQ(p.getSize(), 19u);
  const UDP_HEADER& h = p.header();
  EXPECT_EQ(h.version, 0);
  EXPECT_EQ(h.reserved, 0u);
  EXPECT_EQ(h.uin, 0u);
  EXPECT_EQ(h.sessionId, 0u);
  EXPECT_EQ(h.command, 0);
  EXPECT_EQ(h.seq, 0);
  EXPECT_EQ(h.check, 0);
  // The cursor stays at the start.
  EXPECT_EQ(p.readWord(), 0x0001);
}

// A second setData on the same object must clear the header before checking the size. Otherwise
// the three-byte datagram would appear to carry the previous session id.
TEST(UdpInPacketTest, ReusedPacketForgetsPreviousHeader) {
  UdpInPacket p = inPacket(kHeader);
  ASSERT_EQ(p.getSessionId(), 0xDEADBEEFu);
  const Bytes shortOne = {0x00, 0x01, 0x02};
  p.setData(shortOne.data(), 3);
  EXPECT_EQ(p.getSessionId(), 0u);
  EXPECT_EQ(p.getVersion(), 0);
  EXPECT_EQ(p.getSize(), 3u);
  EXPECT_EQ(p.readWord(), 0x0001);
}

TEST(UdpInPacketTest, LongDatagramIsCutToCapacity) {
  Bytes datagram = kHeader;
  datagram.resize(2000, 0x33);
  // Marks the last byte that should survive the cut, to catch a copy that stops early.
  datagram[PACKET_CAPACITY - 1] = 0x44;
  UdpInPacket p = inPacket(datagram);
  EXPECT_EQ(p.getSize(), PACKET_CAPACITY);
  EXPECT_EQ(p.getSessionId(), 0xDEADBEEFu);
  EXPECT_EQ(p.getData()[PACKET_CAPACITY - 1], 0x44);
  // 1536 less the 20 header bytes leaves 1516 to read, which empties the packet exactly.
  BYTE last[PACKET_CAPACITY - 20];
  p.readData(last, sizeof last);
  EXPECT_EQ(p.remaining(), 0u);
  EXPECT_EQ(p.readWord(), 0);
}

TEST(UdpInPacketTest, SetDataFromOwnBuffer) {
  UdpInPacket p = inPacket(kHeader);
  // Source and destination are the same memory, so setData must not clear the buffer before
  // copying from it.
  p.setData(p.getData(), 20);
  EXPECT_EQ(p.getUin(), 9999999u);
  EXPECT_EQ(p.getCheck(), 0x1234);
}

// ---- receiving from a socket ------------------------------------------------

class UdpReceiveTest : public ::testing::Test {
 protected:
  // Opens two non-blocking UDP sockets on loopback. The port stays 0 in the zeroed address, so the
  // system picks a free one for each and parallel runs do not collide; getsockname then tells
  // which ports were chosen.
  void SetUp() override {
    for (int* fd : {&m_receiver, &m_sender}) {
      *fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      ASSERT_GE(*fd, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    socklen_t len = sizeof m_to;
    ASSERT_EQ(::getsockname(m_receiver, reinterpret_cast<sockaddr*>(&m_to), &len), 0);
    sockaddr_in from{};
    len = sizeof from;
    ASSERT_EQ(::getsockname(m_sender, reinterpret_cast<sockaddr*>(&from), &len), 0);
    m_senderPort = ntohs(from.sin_port);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so a socket may never have been opened
    // and still be -1.
    if (m_receiver >= 0) ::close(m_receiver);
    if (m_sender >= 0) ::close(m_sender);
  }
  void send(const Bytes& b) {
    ASSERT_EQ(::sendto(m_sender, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&m_to), sizeof m_to),
              static_cast<ssize_t>(b.size()));
  }
  // Waits (briefly; loopback delivers at once) for the datagram to be queued.
  int receive(UdpInPacket& p) {
    // Tries up to 1000 times with a pause of a millisecond, so it gives up after roughly a second.
    // Any error other than "nothing there yet" ends the loop at once and leaves errno as receive
    // set it, which the oversize test reads.
    int got = -1;
    for (int i = 0; i < 1000 && got < 0; ++i) {
      got = p.receive(m_receiver);
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
      if (got < 0) ::usleep(1000);
    }
    return got;
  }

  int m_receiver = -1;
  int m_sender = -1;
  sockaddr_in m_to{};
  WORD m_senderPort = 0;
};

TEST_F(UdpReceiveTest, TakesDatagramWithSender) {
  Bytes datagram = kHeader;
  datagram.push_back(0x77);
  send(datagram);
  UdpInPacket p;
  EXPECT_EQ(receive(p), 21);
  EXPECT_EQ(p.getSize(), 21u);
  EXPECT_EQ(p.getFromIp(), 0x7F000001u);
  EXPECT_EQ(p.getFromPort(), m_senderPort);
  EXPECT_EQ(p.getSessionId(), 0xDEADBEEFu);
  BYTE b = 0;
  p >> b;
  EXPECT_EQ(b, 0x77);
}

// 1537 bytes do not fit, and unlike setData, which cuts, receive refuses the datagram and leaves
// the packet empty. The refused datagram is also gone from the socket, or the second receive would
// meet it again.
TEST_F(UdpReceiveTest, OversizedDatagramFails) {
  send(Bytes(PACKET_CAPACITY + 1, 0x01));
  UdpInPacket p;
  EXPECT_EQ(receive(p), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  EXPECT_EQ(p.getSize(), 0u);
  EXPECT_EQ(p.getVersion(), 0);
  // A datagram of exactly the capacity is fine.
  send(Bytes(PACKET_CAPACITY, 0x00));
  EXPECT_EQ(receive(p), static_cast<int>(PACKET_CAPACITY));
  EXPECT_EQ(p.getSize(), PACKET_CAPACITY);
}

TEST_F(UdpReceiveTest, NothingQueuedFails) {
  UdpInPacket p;
  // Calls the packet's own receive, since the fixture's helper would retry until it ran out of
  // attempts.
  EXPECT_EQ(p.receive(m_receiver), -1);
  EXPECT_EQ(p.getSize(), 0u);
}

}  // namespace
