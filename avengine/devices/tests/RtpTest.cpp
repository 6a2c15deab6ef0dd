/*
 * Checks the in-place conversion between the 13-byte pack header and the header sent on the wire,
 * for the audio and the video class behind IRtpBase. The tables spell out fields and wire bytes
 * separately, so a mistake made the same way in writing and reading still shows; a round trip then
 * adds more extreme values. PackHeaderBytes builds both the input of WriteHeader and the expected
 * result of ReadHeader. Both calls return 0 when they converted the packet and 1 when they refused
 * it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "avengine/devices/Rtp.h"

namespace mevo {
namespace {

using Bytes = std::vector<uint8_t>;

// A pack header laid out by hand in host (little-endian) order, followed by
// a payload of `payload` bytes.
struct PackFields {
  uint8_t kind;
  uint32_t timestamp;
  uint16_t sequence;
  uint8_t index;
  uint8_t count;
  uint16_t field;
  uint8_t key;
  uint8_t extra;
};

// Splits each wide field by shifts, low byte first, so neither struct padding nor the machine's
// byte order gets into the packet. Timestamp 0x01020304 becomes 04 03 02 01 in bytes 1 to 4;
// sequence takes 5 and 6, index 7, count 8, field 9 and 10, key 11 and extra 12.
Bytes PackHeaderBytes(const PackFields& f, size_t payload = 0) {
  Bytes b = {f.kind,
             static_cast<uint8_t>(f.timestamp),
             static_cast<uint8_t>(f.timestamp >> 8),
             static_cast<uint8_t>(f.timestamp >> 16),
             static_cast<uint8_t>(f.timestamp >> 24),
             static_cast<uint8_t>(f.sequence),
             static_cast<uint8_t>(f.sequence >> 8),
             f.index,
             f.count,
             static_cast<uint8_t>(f.field),
             static_cast<uint8_t>(f.field >> 8),
             f.key,
             f.extra};
  // The payload counts up from 0xA0, so a shifted or overwritten byte shows in the comparison.
  for (size_t i = 0; i < payload; ++i) b.push_back(static_cast<uint8_t>(0xA0 + i));
  return b;
}

// `in` and `wire` are the same 13 bytes before and after WriteHeader. With index 2, key 1, count 3
// and field 2500, bytes 9 and 10 are 0x09C4, byte 11 is 2 << 1 | 1 = 0x05 and byte 12 is 3. Index
// 200 loses its top bit: 200 & 127 = 72, and 72 << 1 = 0x90.
struct WriteCase {
  const char* what;
  bool video;
  PackFields in;
  std::array<uint8_t, 13> wire;  // the datagram's first 13 bytes
};

// Expected wire bytes worked out from the header table: byte 1 = 0x02 with
// the video count in bits 4-7, byte 2 = payload type << 1, then sequence,
// timestamp and (field << 16 | index << 9 | key << 8 | count), big-endian.
const WriteCase kWriteCases[] = {
    {"one iLBC frame", false, {2, 0x01020304, 0x0506, 0, 1, 0, 0, 0},
     {2, 0x02, 0xC4, 0x05, 0x06, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01}},
    {"audio second fragment at offset 499", false, {2, 0xA1B2C3D4, 0xFFFF, 1, 2, 499, 0, 0},
     {2, 0x02, 0xC4, 0xFF, 0xFF, 0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0xF3, 0x02, 0x02}},
    {"video key fragment 2 of 3", true, {3, 0x00000010, 0x0102, 2, 3, 2500, 1, 0},
     {3, 0x02, 0xC6, 0x01, 0x02, 0x00, 0x00, 0x00, 0x10, 0x09, 0xC4, 0x05, 0x03}},
    {"key byte 5 sends key bit 1", true, {3, 7, 1, 0, 1, 100, 5, 0},
     {3, 0x02, 0xC6, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x64, 0x01, 0x01}},
    {"video 4-bit count into byte 1", true, {3, 0, 0, 0, 1, 0, 0, 0x0A},
     {3, 0xA2, 0xC6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"audio ignores the count byte", false, {2, 0, 0, 0, 1, 0, 0, 0x0A},
     {2, 0x02, 0xC4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"index 127 fills the byte", true, {3, 0, 0, 127, 128, 0xFFFF, 1, 0},
     {3, 0x02, 0xC6, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x80}},
    {"index keeps its low 7 bits", true, {3, 0, 0, 200, 201, 0, 0, 0},
     {3, 0x02, 0xC6, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0xC9}},
};

TEST(RtpHeader, WriteHeaderGivesTheWireBytes) {
  CRtpILBC audio;
  CRtpXvid video;
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.what);
    Bytes packet = PackHeaderBytes(c.in, 4);
    const Bytes payload(packet.begin() + 13, packet.end());
    int outLength = -1;
    // The cast makes the base class the type of the whole conditional, so the audio object
    // converts to it too.
    IRtpBase& rtp = c.video ? static_cast<IRtpBase&>(video) : audio;
    EXPECT_EQ(rtp.WriteHeader(packet.data(), static_cast<int>(packet.size()), 0, &outLength), 0);
    EXPECT_EQ(outLength, static_cast<int>(packet.size()));
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 13), Bytes(c.wire.begin(), c.wire.end()));
    EXPECT_EQ(Bytes(packet.begin() + 13, packet.end()), payload) << "the payload is left alone";
  }
}

// A datagram as it comes off the wire, turned back into the pack header.
TEST(RtpHeader, ReadHeaderGivesThePackHeader) {
  struct Case {
    const char* what;
    bool video;
    std::array<uint8_t, 13> wire;
    // For video, extra comes from bits 4-7 of wire byte 1, so 0x72 gives 7. For audio it is what
    // byte 12 held on the wire, the count, hence 3.
    PackFields out;
  } const cases[] = {
      {"audio", false, {2, 0x02, 0xC4, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x32, 0x02, 0x03},
       {2, 0xDEADBEEF, 0x1234, 1, 3, 50, 0, 3}},
      {"video with a count in byte 1", true, {3, 0x72, 0xC6, 0x00, 0x09, 0x00, 0x00, 0x10, 0x00, 0x09, 0xC4, 0x05, 0x03},
       {3, 0x1000, 9, 2, 3, 2500, 1, 7}},
      // Version and payload type are not looked at.
      {"foreign version and type", true, {3, 0xFF, 0x00, 0, 1, 0, 0, 0, 2, 0, 0, 0xFE, 0x38},
       {3, 2, 1, 127, 0x38, 0, 0, 0x0F}},
  };
  CRtpILBC audio;
  CRtpXvid video;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes packet(c.wire.begin(), c.wire.end());
    // One payload byte brings the length to 14 and must come through unchanged.
    packet.push_back(0x55);
    int outLength = -1;
    IRtpBase& rtp = c.video ? static_cast<IRtpBase&>(video) : audio;
    EXPECT_EQ(rtp.ReadHeader(packet.data(), static_cast<int>(packet.size()), 0, &outLength), 0);
    EXPECT_EQ(outLength, 14);
    Bytes expected = PackHeaderBytes(c.out);
    expected.push_back(0x55);
    EXPECT_EQ(packet, expected);
  }
}

// These headers keep index within 127 and key at 0 or 1, because larger values do not survive the
// 7 bits and 1 bit they get on the wire.
TEST(RtpHeader, ReadAfterWriteRestoresBytesOneToEleven) {
  const PackFields headers[] = {
      {0, 0, 0, 0, 1, 0, 0, 0},
      {2, 0xFFFFFFFF, 0xFFFF, 127, 255, 0xFFFF, 1, 0},
      {3, 0x80000001, 0x8000, 64, 65, 65000, 0, 0},
      {3, 123456789, 4242, 55, 56, 56616, 1, 0},
      {2, 30, 1, 0, 1, 0, 1, 0},
  };
  CRtpILBC audio;
  CRtpXvid video;
  for (IRtpBase* rtp : {static_cast<IRtpBase*>(&audio), static_cast<IRtpBase*>(&video)}) {
    for (const PackFields& h : headers) {
      SCOPED_TRACE(::testing::Message() << rtp->GetName() << " index " << int(h.index) << " seq " << h.sequence);
      const Bytes original = PackHeaderBytes(h, 3);
      Bytes packet = original;
      int len = 0;
      ASSERT_EQ(rtp->WriteHeader(packet.data(), static_cast<int>(packet.size()), 0, &len), 0);
      ASSERT_EQ(rtp->ReadHeader(packet.data(), static_cast<int>(packet.size()), 0, &len), 0);
      // Byte 12 is left out of both comparisons: the wire carries the count there, and audio does
      // not bring the extra byte back.
      EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 12), Bytes(original.begin(), original.begin() + 12));
      EXPECT_EQ(Bytes(packet.begin() + 13, packet.end()), Bytes(original.begin() + 13, original.end()));
    }
  }
}

// A datagram too short for the header is refused and never read past.
TEST(RtpHeader, ShortPacketsAreLeftAlone) {
  CRtpILBC audio;
  CRtpXvid video;
  for (IRtpBase* rtp : {static_cast<IRtpBase*>(&audio), static_cast<IRtpBase*>(&video)}) {
    // 12 is one byte short of a header, the longest length that must be refused.
    for (int length : {0, 1, 12}) {
      Bytes packet(static_cast<size_t>(length), 0x77);
      int out = -1;
      EXPECT_EQ(rtp->WriteHeader(packet.data(), length, 0, &out), 1);
      EXPECT_EQ(out, length);
      EXPECT_EQ(rtp->ReadHeader(packet.data(), length, 0, &out), 1);
      EXPECT_EQ(packet, Bytes(static_cast<size_t>(length), 0x77));
    }
  }
}

TEST(RtpHeader, NamesAndCodecIds) {
  CRtpILBC audio;
  CRtpXvid video;
  EXPECT_STREQ(audio.GetName(), "CRtpILBC");
  EXPECT_STREQ(video.GetName(), "CRtpXvid");
  EXPECT_EQ(audio.GetCodecId(), 1);
  EXPECT_EQ(video.GetCodecId(), 2);
  EXPECT_EQ(audio.Prepare(nullptr), 0);
  EXPECT_EQ(video.Prepare(nullptr), 0);
}

}  // namespace
}  // namespace mevo
