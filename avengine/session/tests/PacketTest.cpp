/*
 * Pins down the byte layout and the bounds of three buffers. The outgoing packet holds 1536 bytes
 * and drops a write that does not fit whole; the incoming one reads inside the received length and
 * yields zero or empty text past it; the byte buffer grows on demand and reports short reads as
 * false. Both packets move numbers as they lie in memory, so the tests convert with htons and
 * ntohl, while the byte buffer converts to big-endian itself.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "avengine/session/ByteBuffer.h"
#include "avengine/session/MemPool.h"
#include "avengine/session/Packet.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Content(const mevo::OutPacket& p) { return Bytes(p.Data(), p.Data() + p.Length()); }

// Fills the packet with zero bytes up to `used`.
void FillTo(mevo::OutPacket& p, size_t used) {
  // The target must lie between the present length and kPacketBytes: the subtraction is unsigned,
  // and the source array has no more bytes.
  static const uint8_t zeros[mevo::kPacketBytes] = {};
  p.WriteBytes(zeros, static_cast<uint32_t>(used - p.Length()));
}

TEST(OutPacket, WritesAreAllOrNothing) {
  struct Case {
    const char* what;
    size_t usedBefore;
    std::function<void(mevo::OutPacket&)> write;
    Bytes tail;  // the bytes behind usedBefore afterwards
  };
  const char hello[] = "hi";
  // A string is a big-endian count that includes the NUL, then the text, then the NUL, so "hi" has
  // a count of 3 and the empty string still takes 3 bytes. That is why it fails at 1534 of 1536,
  // where a u16 fits. An empty tail means the write left the length as it was.
  const Case cases[] = {
      {"empty string", 0, [](mevo::OutPacket& p) { p.WriteString("", 0); }, {0x00, 0x01, 0x00}},
      {"string", 0, [&](mevo::OutPacket& p) { p.WriteString(hello, 2); }, {0x00, 0x03, 'h', 'i', 0x00}},
      {"null string", 0, [](mevo::OutPacket& p) { p.WriteString(nullptr, 3); }, {}},
      {"u16 as in memory", 0, [](mevo::OutPacket& p) { p.WriteU16(htons(0x1234)); }, {0x12, 0x34}},
      {"u32 as in memory", 0, [](mevo::OutPacket& p) { p.WriteU32(htonl(0x01020304)); }, {1, 2, 3, 4}},
      {"bytes and a zero", 0, [](mevo::OutPacket& p) { p.WriteBytesZ("ab", 2); }, {'a', 'b', 0}},
      {"u16 in the last two", 1534, [](mevo::OutPacket& p) { p.WriteU16(0xFFFF); }, {0xFF, 0xFF}},
      {"empty string needs three", 1534, [](mevo::OutPacket& p) { p.WriteString("", 0); }, {}},
      {"u32 past the end", 1533, [](mevo::OutPacket& p) { p.WriteU32(0xFFFFFFFF); }, {}},
      {"u8 in the last byte", 1535, [](mevo::OutPacket& p) { p.WriteU8(7); }, {7}},
      {"u8 when full", 1536, [](mevo::OutPacket& p) { p.WriteU8(7); }, {}},
      {"bytes exactly to the end", 1534, [](mevo::OutPacket& p) { p.WriteBytes("ab", 2); }, {'a', 'b'}},
      {"zero byte would not fit", 1534, [](mevo::OutPacket& p) { p.WriteBytesZ("ab", 2); }, {}},
      {"null bytes", 0, [](mevo::OutPacket& p) { p.WriteBytes(nullptr, 2); }, {}},
  };
  for (const Case& c : cases) {
    mevo::OutPacket p;
    FillTo(p, c.usedBefore);
    ASSERT_EQ(p.Length(), c.usedBefore) << c.what;
    c.write(p);
    const Bytes all = Content(p);
    EXPECT_EQ(Bytes(all.begin() + static_cast<long>(c.usedBefore), all.end()), c.tail) << c.what;
  }
}

TEST(OutPacket, StringLengthWrapsAndLaterWritesThatFitStillLand) {
  mevo::OutPacket p;
  std::string big(2000, 'x');
  p.WriteString(big.c_str(), 2000);  // does not fit: dropped whole
  EXPECT_EQ(p.Length(), 0u);
  // No text follows the wrapped count, so the 2000-byte source is not read up to 65535.
  p.WriteString(big.c_str(), 0xFFFF);  // length + 1 wraps to 0: a bare count of 0
  EXPECT_EQ(Content(p), (Bytes{0x00, 0x00}));
  p.WriteU8(9);
  EXPECT_EQ(p.Length(), 3u);
}

TEST(OutPacket, CursorMovesOnlyInsideTheBuffer) {
  mevo::OutPacket p;
  p.WriteU8(1);
  uint8_t* at = p.Skip(4);
  ASSERT_EQ(at, p.Buffer() + 1);
  EXPECT_EQ(p.Length(), 5u);
  // 5 + 1532 is 1537, one too many; 5 + 1531 is 1536.
  EXPECT_EQ(p.Skip(1532), nullptr) << "past the end";
  EXPECT_EQ(p.Length(), 5u);
  EXPECT_NE(p.Skip(1531), nullptr) << "exactly to the end";
  EXPECT_EQ(p.Length(), 1536u);

  // Returns the previous position; the length is the cursor's offset, so moving back shortens the
  // packet.
  EXPECT_EQ(p.SetCursor(p.Buffer() + 2), p.Buffer() + 1536);
  EXPECT_EQ(p.Length(), 2u);
  EXPECT_EQ(p.SetCursor(p.Buffer() + 1537), nullptr);
  EXPECT_EQ(p.SetCursor(p.Buffer() - 1), nullptr);
  EXPECT_EQ(p.Length(), 2u);
  EXPECT_EQ(p.SetCursor(p.Buffer() + 1536), p.Buffer() + 2);
}

// Builds a packet inside a block from the pool. The pointer is added to keep, and the test has to
// give those blocks back to the pool at its end.
mevo::P2PInPacket* FromBytes(std::vector<mevo::P2PInPacket*>& keep, const Bytes& bytes) {
  void* block = mevo::P2PPacketPool().Alloc();
  auto* p = new (block) mevo::P2PInPacket();
  p->Assign(bytes.data(), bytes.size());
  keep.push_back(p);
  return p;
}

TEST(P2PInPacket, ReadsNeverPassTheReceivedLength) {
  std::vector<mevo::P2PInPacket*> keep;
  // Five bytes: a u32, then a u16 that is not there.
  mevo::P2PInPacket* p = FromBytes(keep, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E});
  EXPECT_EQ(ntohl(p->ReadU32()), 0x0A0B0C0Du);
  // One byte is left where two are needed: the read gives 0 and the cursor stays at 4 instead of
  // moving to the end.
  EXPECT_EQ(p->ReadU16(), 0u);
  EXPECT_EQ(p->CursorOffset(), 4u);

  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
    size_t cursorAfter;
    uint16_t next;  // the u16 read after the string, host order
  };
  // A rejected string still consumes its two count bytes, so the next u16 starts at offset 2: 'a'
  // 'b' is 0x6162. With a single byte there is no count to consume and the cursor stays at 0.
  const Case cases[] = {
      {"a string and its NUL", {0x00, 0x03, 'o', 'k', 0x00, 0x12, 0x34}, "ok", 5, 0x1234},
      {"count of 4, fourth byte not NUL", {0x00, 0x04, 'a', 'b', 'c', 'd', 0x00}, "", 2, 0x6162},
      {"count of 0", {0x00, 0x00, 0x12, 0x34}, "", 2, 0x1234},
      {"count past the datagram", {0x00, 0x09, 'a', 0x00}, "", 2, 0x6100},
      {"no count at all", {0x07}, "", 0, 0},
      {"only the NUL", {0x00, 0x01, 0x00}, "", 3, 0},
  };
  for (const Case& c : cases) {
    mevo::P2PInPacket* q = FromBytes(keep, c.bytes);
    EXPECT_EQ(std::string(q->ReadString()), c.text) << c.what;
    EXPECT_EQ(q->CursorOffset(), c.cursorAfter) << c.what;
    EXPECT_EQ(ntohs(q->ReadU16()), c.next) << c.what;
  }
  // A receive error leaves a negative length: nothing reads.
  mevo::P2PInPacket* bad = FromBytes(keep, {1, 2, 3, 4});
  bad->SetLength(-1);
  EXPECT_EQ(bad->ReadU32(), 0u);
  EXPECT_TRUE(bad->ReadString().empty());
  bad->SetLength(100000);  // never trusted past the buffer
  bad->Reset();
  // 384 reads of 4 bytes reach 1536; the other 16 must not move the cursor.
  for (int i = 0; i < 400; ++i) bad->ReadU32();
  EXPECT_EQ(bad->CursorOffset(), mevo::kPacketBytes);
  for (auto* k : keep) mevo::P2PPacketPool().Free(k);
}

TEST(P2PInPacket, AssignCutsTo1536Bytes) {
  mevo::P2PInPacket p;
  EXPECT_EQ(p.Length(), 0);
  EXPECT_EQ(p.Data()[0], 0);
  std::vector<char> big(2000, 'z');
  p.Assign(big.data(), big.size());
  EXPECT_EQ(p.Length(), 1536);
  EXPECT_EQ(p.CursorOffset(), 0u);
}

TEST(ByteBuffer, GrowthAndCompaction) {
  {
    mevo::ByteBuffer b;
    EXPECT_EQ(b.Capacity(), 4096u);
    std::vector<char> bytes(5000, 'a');
    b.WriteBytes(bytes.data(), 5000);
    // 4096 grown by half is 6144, enough for 5000.
    EXPECT_EQ(b.Capacity(), 6144u);
    EXPECT_EQ(b.Length(), 5000u);
  }
  {
    mevo::ByteBuffer b;
    std::vector<char> bytes(4096, 'a');
    b.WriteBytes(bytes.data(), 4096);
    EXPECT_EQ(b.Capacity(), 4096u);
  }
  {
    // The front consumed: compacted to exactly what is needed.
    const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    mevo::ByteBuffer b(ten, 10);
    EXPECT_EQ(b.Capacity(), 10u);
    uint32_t x = 0;
    // Consumes 4 bytes, which makes room at the front for the compaction.
    ASSERT_TRUE(b.ReadU32(x));
    b.WriteU16(0xAABB);  // 6 unread + 2 > 10 - 4: compacts to 8
    EXPECT_EQ(b.Capacity(), 8u);
    EXPECT_EQ(Bytes(b.Data(), b.Data() + b.Length()), (Bytes{4, 5, 6, 7, 8, 9, 0xAA, 0xBB}));
    b.WriteU8(1);  // full: grows by half
    EXPECT_EQ(b.Capacity(), 12u);
  }
}

TEST(ByteBuffer, BigEndianNumbersAndShortReads) {
  mevo::ByteBuffer b;
  b.WriteU8(0x01);
  b.WriteU16(0x0203);
  b.WriteU32(0x04050607);
  // Text goes in bare, with no count and no NUL.
  b.WriteString("ab");
  EXPECT_EQ(Bytes(b.Data(), b.Data() + b.Length()), (Bytes{1, 2, 3, 4, 5, 6, 7, 'a', 'b'}));

  const uint8_t three[3] = {0xC1, 0xC2, 0xC3};
  mevo::ByteBuffer r(three, 3);
  uint32_t u32 = 0;
  EXPECT_FALSE(r.ReadU32(u32));
  uint8_t u8 = 0;
  // 0xC1 comes out because the failed u32 read consumed nothing.
  ASSERT_TRUE(r.ReadU8(u8));
  EXPECT_EQ(u8, 0xC1);
  uint16_t u16 = 0;
  ASSERT_TRUE(r.ReadU16(u16));
  EXPECT_EQ(u16, 0xC2C3);
  std::string text = "x";
  // 1 + 2 bytes have emptied the buffer; a failed read leaves the destination as it was.
  EXPECT_FALSE(r.ReadString(text, 1));
  EXPECT_EQ(text, "x");
  char dest[2];
  EXPECT_FALSE(r.ReadBytes(dest, 1));
}

}  // namespace
