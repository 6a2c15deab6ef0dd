/*
 * Pins the byte layout of a candidate signal and how its reader treats damaged input.
 * StunUdpSignal builds the reference bytes by hand and StunUdpCandidate the same candidate as an
 * object, so writer and reader are each checked against fixed bytes and not against one another.
 * The damage tests change or cut those bytes at known offsets, so a change of layout means new
 * offsets there too. The last test covers the length limits of P2PSignalMessage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avengine/session/CandidateSignal.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/Packet.h"

namespace {

using mevo::Candidate;
using mevo::P2PInPacket;
using Bytes = std::vector<unsigned char>;

void Append(Bytes& b, std::initializer_list<unsigned char> more) { b.insert(b.end(), more); }
void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// A "stunudp" candidate of 127.0.0.2:0x1234, preference 10, generation
// 0x01020304, username "ABCDEFGHIJKLMNOP", password "abcdefghijklmnop".
Bytes StunUdpSignal(unsigned char r0 = 0, unsigned char r1 = 0) {
  // Two reserved bytes come first, then four counted strings, then big-endian numbers. A count
  // includes the closing zero: "stunudp" has 7 characters and the count 8. The sizes are 2 + 10 +
  // 6 + 19 + 19 + 4 + 2 + 4 + 4 = 70 bytes.
  Bytes b;
  Append(b, {r0, r1});
  Append(b, {0x00, 0x08});
  AppendText(b, "stunudp");
  Append(b, {0x00});
  Append(b, {0x00, 0x04});
  AppendText(b, "rtp");
  Append(b, {0x00});
  Append(b, {0x00, 0x11});
  AppendText(b, "ABCDEFGHIJKLMNOP");
  Append(b, {0x00});
  Append(b, {0x00, 0x11});
  AppendText(b, "abcdefghijklmnop");
  Append(b, {0x00});
  Append(b, {0x7F, 0x00, 0x00, 0x02});  // address
  Append(b, {0x12, 0x34});              // port
  Append(b, {0x00, 0x00, 0x00, 0x0A});  // preference
  Append(b, {0x01, 0x02, 0x03, 0x04});  // generation
  return b;
}

Candidate Read(const Bytes& b, bool* ok = nullptr) {
  P2PInPacket packet;
  packet.Assign(b.data(), b.size());
  Candidate c;
  const bool read = mevo::ReadCandidateSignal(&packet, &c);
  if (ok) *ok = read;
  // Whatever the input, the cursor must not run past the end of the packet.
  EXPECT_LE(packet.CursorOffset(), b.size());
  return c;
}

Candidate StunUdpCandidate() {
  Candidate c;
  c.set_protocol("stunudp");
  c.set_name("rtp");
  c.set_username("ABCDEFGHIJKLMNOP");
  c.set_password("abcdefghijklmnop");
  c.set_address(mevo::talk_base::SocketAddress(0x7F000002, 0x1234));
  c.set_preference(10);
  c.set_generation(0x01020304);
  c.set_type("local");  // not carried
  return c;
}

TEST(CandidateSignal, WritesTheSeventyBytesOfAStunUdpCandidate) {
  mevo::OutPacket packet;
  ASSERT_TRUE(mevo::WriteCandidateSignal(&packet, StunUdpCandidate()));
  const Bytes expected = StunUdpSignal();
  ASSERT_EQ(expected.size(), 70u);
  EXPECT_EQ(Bytes(packet.Data(), packet.Data() + packet.Length()), expected);
}

TEST(CandidateSignal, ReadsEveryCarriedFieldWhateverTheReservedField) {
  for (const Bytes& b : {StunUdpSignal(), StunUdpSignal(0xBE, 0xEF)}) {
    bool ok = false;
    const Candidate c = Read(b, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.protocol(), "stunudp");
    EXPECT_EQ(c.name(), "rtp");
    EXPECT_EQ(c.username(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(c.password(), "abcdefghijklmnop");
    EXPECT_EQ(c.address().ip(), 0x7F000002u);
    EXPECT_EQ(c.address().port(), 0x1234);
    EXPECT_EQ(c.preference(), 10);
    EXPECT_EQ(c.generation(), 0x01020304u);
    // The signal has no place for these two, so they keep their empty defaults.
    EXPECT_EQ(c.type(), "");
    EXPECT_EQ(c.network_name(), "");
  }
}

TEST(CandidateSignal, AStringFieldThatWouldShiftTheRestGivesAnEmptyCandidate) {
  // The offsets are sums of the fields before the byte. The username's closing zero is at 2 + 10 +
  // 6 + 2 + 16 = 36. The password count starts at 37, and 0x7F in its high byte makes it 0x7F11,
  // or 32,529, far beyond the packet. A name count of 3 ends the field on the 'p' of "rtp", where
  // a zero is required.
  struct Case {
    const char* what;
    size_t at;  // offset of the byte changed
    unsigned char value;
  } cases[] = {
      {"username not zero-terminated", 2 + 10 + 6 + 2 + 16, 'Q'},
      {"protocol not zero-terminated", 2 + 2 + 7, 'x'},
      {"password count past the end", 2 + 10 + 6 + 19, 0x7F},
      {"name count one short", 2 + 10 + 1, 0x03},
  };
  for (const Case& c : cases) {
    Bytes b = StunUdpSignal();
    b[c.at] = c.value;
    // Starts as true so that the check proves the reader reported the failure.
    bool ok = true;
    const Candidate read = Read(b, &ok);
    EXPECT_FALSE(ok) << c.what;
    // Nothing read before the damaged field may survive: the result equals a default candidate.
    EXPECT_EQ(read, Candidate()) << c.what;
    EXPECT_EQ(read.address().ip(), 0u) << c.what;
    EXPECT_EQ(read.generation(), 0u) << c.what;
  }
}

TEST(CandidateSignal, ShortPacketsReadTheMissingNumbersAsZero) {
  const Bytes full = StunUdpSignal();
  // The numbers start at byte 56: address 56–59, port 60–61, preference 62–65, generation 66–69.
  // Each keep value cuts at or inside one of them. A missing number is not a failure, unlike a
  // damaged string, so the read still succeeds.
  struct Case {
    size_t keep;
    uint32_t ip;
    uint16_t port;
    int32_t preference;
    uint32_t generation;
  } cases[] = {
      {70, 0x7F000002, 0x1234, 10, 0x01020304},
      {66, 0x7F000002, 0x1234, 10, 0},  // no generation
      {62, 0x7F000002, 0x1234, 0, 0},   // no preference either
      {60, 0x7F000002, 0, 0, 0},        // the port cut
      // The address cut: it reads 0 and the cursor stays, so the port comes
      // from the address's first bytes; address 0 is dropped anyway.
      {58, 0, 0x7F00, 0, 0},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const Candidate read = Read(Bytes(full.begin(), full.begin() + static_cast<long>(c.keep)), &ok);
    EXPECT_TRUE(ok) << c.keep;
    EXPECT_EQ(read.username(), "ABCDEFGHIJKLMNOP") << c.keep;
    EXPECT_EQ(read.address().ip(), c.ip) << c.keep;
    EXPECT_EQ(read.address().port(), c.port) << c.keep;
    EXPECT_EQ(read.preference(), c.preference) << c.keep;
    EXPECT_EQ(read.generation(), c.generation) << c.keep;
  }
}

TEST(CandidateSignal, AZeroCountIsAnEmptyTextAndTheRestStaysInPlace) {
  // The name has the count 0 and no bytes at all, while username and password have the count 1 and
  // just the closing zero. Both forms read as empty text, and the address must still be found at
  // byte 16.
  Bytes b = {0, 0, 0x00, 0x04, 'u', 'd', 'p', 0, 0x00, 0x00, 0x00, 0x01, 0, 0x00, 0x01, 0,
             0x7F, 0, 0, 3, 0x00, 0x50, 0, 0, 0, 9, 0, 0, 0, 5};
  bool ok = false;
  const Candidate c = Read(b, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.protocol(), "udp");
  EXPECT_EQ(c.name(), "");
  EXPECT_EQ(c.address().ip(), 0x7F000003u);
  EXPECT_EQ(c.address().port(), 80);
  EXPECT_EQ(c.preference(), 9);
  EXPECT_EQ(c.generation(), 5u);
}

TEST(CandidateSignal, AZeroByteInsideAFieldEndsItsText) {
  Bytes b = StunUdpSignal();
  // The username's text starts at byte 20, so this overwrites the 'D'. The count stays 17 and the
  // cursor still passes the whole field, which keeps the password in place.
  b[20 + 3] = 0;  // "ABC\0EFGHIJKLMNOP"
  bool ok = false;
  const Candidate c = Read(b, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.username(), "ABC");
  EXPECT_EQ(c.password(), "abcdefghijklmnop");
  EXPECT_EQ(c.generation(), 0x01020304u);
}

TEST(P2PSignalMessage, KeepsAtMostTheLow16BitsAndNothingForANegativeLength) {
  // Larger than the largest length below, 65,541, so that each length describes bytes that exist.
  const std::vector<char> big(70000, 'x');
  struct Case {
    int length;
    int32_t kept;
  } cases[] = {{70, 70}, {2000, 1536}, {65536, 0}, {65536 + 5, 5}, {-1, 0}, {-65536, 0}, {0, 0}};
  // The low 16 bits are taken first and then capped at 1,536: 65,541 leaves 5, and 2,000 becomes
  // 1,536. A length of −1 must give 0, although its low 16 bits alone would be 65,535.
  for (const Case& c : cases) {
    mevo::P2PSignalMessage m(7, big.data(), c.length);
    EXPECT_TRUE(m.has_source());
    EXPECT_EQ(m.packet().Length(), c.kept) << c.length;
  }
  mevo::P2PSignalMessage none(7, nullptr, 70);
  EXPECT_FALSE(none.has_source());
  EXPECT_EQ(none.packet().Length(), 0);
}

}  // namespace
