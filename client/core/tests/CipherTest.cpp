// The body cipher against the system's standard DES: our block function is
// DES without IP and IP^-1, so ours(x) must equal IP(DES_K(IP^-1(x))).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "client/core/Cipher.h"
#include "client/core/Packet.h"

namespace {

using Block = std::array<BYTE, 8>;
using Bytes = std::vector<BYTE>;

// FIPS 46 initial permutation and its inverse, 1-based bit numbers from the
// most significant bit of byte 0.
const int kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                     62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                     57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                     61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Undoes kIp entry by entry: kIp[0] is 58, so bit 58 moves to place 1, and the 58th entry here is
// 1, which brings it back.
const int kIpInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                            38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                            36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                            34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Output bit i is a copy of input bit table[i] - 1, counted from the top bit of byte 0. With kIp,
// i = 0 gives from = 57, which is byte 7, shift 6, so mask 0x40 of byte 7 lands on 0x80 of byte 0.
// The output has to start zeroed, because clear bits are skipped and set bits are ORed in.
Block permute(const Block& in, const int (&table)[64]) {
  Block out{};
  for (int i = 0; i < 64; ++i) {
    const int from = table[i] - 1;
    if ((in[from / 8] >> (7 - from % 8)) & 1) out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  }
  return out;
}

Block standardDes(const Block& key, const Block& in) {
  DES_cblock k;
  std::memcpy(k, key.data(), 8);
  DES_key_schedule ks;
  // The unchecked setup takes the key as it is. The checked one would refuse keys with wrong
  // parity, which random keys usually have, as well as weak ones.
  DES_set_key_unchecked(&k, &ks);
  DES_cblock input, output;
  std::memcpy(input, in.data(), 8);
  DES_ecb_encrypt(&input, &output, &ks, DES_ENCRYPT);
  Block out;
  std::memcpy(out.data(), output, 8);
  return out;
}

// The inner kIpInverse cancels the initial permutation that standard DES starts with, and the
// outer kIp cancels the inverse it ends with. What remains is the sixteen rounds alone.
Block reference(const Block& key, const Block& x) { return permute(standardDes(key, permute(x, kIpInverse)), kIp); }

// x is taken by value because desEncryptBlock overwrites the block in place; the caller's copy
// stays usable for the reference.
Block ours(const Block& key, Block x) {
  DesKeySchedule ks;
  desSetKey(ks, key.data());
  desEncryptBlock(x.data(), ks);
  return x;
}

class CipherTest : public ::testing::Test {
 protected:
  // The assertion is fatal, so a failed desInit stops the test before its body runs.
  void SetUp() override { ASSERT_EQ(desInit(), 0); }
};

TEST_F(CipherTest, PermutationTablesOfTheTestAreInverse) {
  const Block x = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(permute(permute(x, kIp), kIpInverse), x);
  // Two identity tables would also pass the round trip above, so the permutation must be seen to
  // change something.
  EXPECT_NE(permute(x, kIp), x);
}

TEST_F(CipherTest, BlockEqualsStandardDesWithoutInitialAndFinalPermutation) {
  // A fixed seed gives the same keys and blocks on each run, so a failing case can be repeated.
  std::mt19937 rng(20240611);
  std::vector<std::pair<Block, Block>> cases = {
      {{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1}, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {{}, {}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {{'0', 'c', 'c', '1', '7', '5', 'b', '9'}, {'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
  };
  for (int i = 0; i < 256; ++i) {
    Block key, x;
    for (BYTE& b : key) b = static_cast<BYTE>(rng());
    for (BYTE& b : x) b = static_cast<BYTE>(rng());
    cases.emplace_back(key, x);
  }
  for (const auto& [key, x] : cases) {
    ASSERT_EQ(ours(key, x), reference(key, x)) << "case " << (&key - &cases[0].first);
  }
}

// The well-known worked example key 133457799BBCDFF1: K1 and K16 as six-bit
// groups, one per byte, first bit in bit 5.
TEST_F(CipherTest, ScheduleLayout) {
  const BYTE key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  DesKeySchedule ks;
  desSetKey(ks, key);
  const BYTE k1[8] = {0b000110, 0b110000, 0b001011, 0b101111, 0b111111, 0b000111, 0b000001, 0b110010};
  const BYTE k16[8] = {0b110010, 0b110011, 0b110110, 0b001011, 0b000011, 0b100001, 0b011111, 0b110101};
  EXPECT_EQ(0, std::memcmp(ks.subkey[0], k1, 8));
  // Rounds are indexed from 0, so K16 sits in subkey[15].
  EXPECT_EQ(0, std::memcmp(ks.subkey[15], k16, 8));
}

TEST_F(CipherTest, ParityBitsOfTheKeyAreIgnored) {
  const BYTE key[8] = {'0', 'c', 'c', '1', '7', '5', 'b', '9'};
  BYTE flipped[8];
  // The lowest bit of each key byte is the DES parity bit: '0' is 0x30 and becomes 0x31. The
  // comparison below covers the whole schedule structure, so nothing in it may depend on these
  // bits.
  for (int i = 0; i < 8; ++i) flipped[i] = key[i] ^ 1;
  DesKeySchedule a, b;
  desSetKey(a, key);
  desSetKey(b, flipped);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

// ---- UdpOutPacket::encrypt ----------------------------------------------------

const Block kKey = {'e', '1', '0', 'a', 'd', 'c', '3', '9'};

// Twenty bytes, the last two being the check word. For a non-empty body, encrypt replaces them
// with an index r and the plaintext byte body[r]; the first eighteen stay as written.
const Bytes kClientHeader = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x98, 0x96, 0x7F,
    0x00, 0x00, 0x30, 0x39, 0x00, 0x3A, 0x00, 0x07, 0x01, 0x00,
};

// Expected bodies are computed with reference(), so the packet code is measured against the
// system's DES and not against our own block function.
class EncryptTest : public CipherTest {
 protected:
  void SetUp() override {
    CipherTest::SetUp();
    desSetKey(m_ks, kKey.data());
  }
  static void build(UdpOutPacket& p, const Bytes& body) {
    p.writeData(kClientHeader.data(), static_cast<UINT>(kClientHeader.size()));
    p.writeData(body.data(), static_cast<UINT>(body.size()));
  }
  static Bytes bytes(const UdpOutPacket& p) { return Bytes(p.getData(), p.getData() + p.getLength()); }
  // The length must be a multiple of 8, since each step copies eight bytes from position i. Blocks
  // are enciphered independently, without chaining, and the result is as long as the input.
  static Bytes enciphered(const Bytes& padded) {
    Bytes out;
    for (size_t i = 0; i < padded.size(); i += 8) {
      Block b;
      std::memcpy(b.data(), &padded[i], 8);
      const Block c = reference(kKey, b);
      out.insert(out.end(), c.begin(), c.end());
    }
    return out;
  }
  DesKeySchedule m_ks;
};

TEST_F(EncryptTest, OneByteBodyBecomesOnePaddedBlock) {
  UdpOutPacket p;
  build(p, {0x5A});
  ASSERT_TRUE(p.encrypt(m_ks));
  Bytes expected(kClientHeader.begin(), kClientHeader.begin() + 18);
  expected.push_back(0x00);  // r is always 0 for one byte
  expected.push_back(0x5A);  // the plaintext byte
  const Bytes body = enciphered({0x5A, 0, 0, 0, 0, 0, 0, 0});
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(bytes(p), expected);
}

TEST_F(EncryptTest, SixteenByteBodyIsTwoBlocksWithoutPadding) {
  const Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  UdpOutPacket p;
  build(p, body);
  ASSERT_TRUE(p.encrypt(m_ks));
  // 20 header bytes plus 16. A body that already fills its blocks gets no extra padding block.
  ASSERT_EQ(p.getLength(), 36u);
  const Bytes got(p.getData() + 20, p.getData() + 36);
  EXPECT_EQ(got, enciphered(body));
  // Electronic codebook: equal plaintext blocks give equal cipher blocks.
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 8, got.begin() + 8));
  EXPECT_EQ(p.getData()[19], body[p.getData()[18]]);
}

// With no plaintext byte to pick there is nothing to put in the check word, so the header keeps
// its 0x01 0x00 and the call still succeeds.
TEST_F(EncryptTest, EmptyBodyStaysPlain) {
  UdpOutPacket p;
  build(p, {});
  ASSERT_TRUE(p.encrypt(m_ks));
  EXPECT_EQ(bytes(p), kClientHeader);
}

TEST_F(EncryptTest, CheckWordNamesAPlaintextByteAmongTheFirst256) {
  struct Case {
    UINT n;
  } cases[] = {{2}, {3}, {7}, {9}, {255}, {256}, {300}, {1000}};
  for (const Case& c : cases) {
    Bytes body(c.n);
    // Because 7 is odd, the first 256 values are all different, so body[r] matches for one index
    // among them and a wrong r cannot pass by chance.
    for (UINT i = 0; i < c.n; ++i) body[i] = static_cast<BYTE>(i * 7 + 3);
    std::set<UINT> seen;
    for (unsigned seed = 1; seed <= 200; ++seed) {
      // A new seed per round varies the chosen index while keeping the run repeatable.
      std::srand(seed);
      UdpOutPacket p;
      build(p, body);
      ASSERT_TRUE(p.encrypt(m_ks));
      // The index has a single byte in the header, which is why a byte beyond the first 256 can't
      // be named, even in a body of 1000.
      const UINT r = p.getData()[18];
      ASSERT_LT(r, c.n);
      ASSERT_EQ(p.getData()[19], body[r]) << "n " << c.n;
      seen.insert(r);
      Bytes padded = body;
      // Rounds up to whole blocks and fills with zeros: 9 becomes 16, 300 becomes 304, and 256
      // stays 256.
      padded.resize((c.n + 7) / 8 * 8, 0);
      ASSERT_EQ(Bytes(p.getData() + 20, p.getData() + p.getLength()), enciphered(padded));
    }
    // With two or three candidates, 200 rounds practically can't miss one; for longer bodies that
    // could not be demanded.
    if (c.n <= 3) {
      EXPECT_EQ(seen.size(), c.n) << "every byte can be chosen";
    }
    if (c.n >= 256) {
      // The set is ordered, so rbegin is the largest index seen. It must pass 128 to show that the
      // upper half of the byte range is used.
      EXPECT_GT(*seen.rbegin(), 128u);
    }
  }
}

// The writers allow bodies up to 1516 bytes; padded, those past 1512 would
// end beyond the buffer. They are refused whole, with the packet untouched.
TEST_F(EncryptTest, BodyWhosePaddingWouldNotFitIsRefused) {
  // finalLength includes the header: 1505 pads to 1512 and gives 1532, while 1513 would pad to
  // 1520. A refused packet keeps its unpadded length, 20 + 1513 = 1533.
  struct Case {
    UINT n;
    bool accepted;
    UINT finalLength;
  } cases[] = {
      {1505, true, 1532}, {1511, true, 1532}, {1512, true, 1532},
      {1513, false, 1533}, {1515, false, 1535}, {1516, false, 1536},
  };
  for (const Case& c : cases) {
    Bytes body(c.n, 0x41);
    UdpOutPacket p;
    build(p, body);
    ASSERT_EQ(p.getLength(), 20 + c.n);
    // Recognisable values in the packet's other fields, compared again after encrypt, reveal a
    // write that strays into them.
    p.attempts = 0x11111111;
    p.expiry = 0x22222222;
    p.seq = 0x3333;
    p.command = 0x4444;
    const Bytes before = bytes(p);
    EXPECT_EQ(p.encrypt(m_ks), c.accepted) << c.n;
    EXPECT_EQ(p.getLength(), c.finalLength) << c.n;
    if (!c.accepted) {
      EXPECT_EQ(bytes(p), before) << c.n;
    }
    EXPECT_EQ(p.attempts, 0x11111111u);
    EXPECT_EQ(p.expiry, 0x22222222u);
    EXPECT_EQ(p.seq, 0x3333);
    EXPECT_EQ(p.command, 0x4444);
  }
}

TEST_F(EncryptTest, WorksAfterTheTableWasFreed) {
  // Takes away what SetUp prepared: encrypt has to succeed and give correct blocks without the
  // caller calling desInit again.
  desDone();
  ASSERT_FALSE(desReady());
  UdpOutPacket p;
  build(p, {0x5A});
  ASSERT_TRUE(p.encrypt(m_ks));
  EXPECT_EQ(Bytes(p.getData() + 20, p.getData() + 28), enciphered({0x5A, 0, 0, 0, 0, 0, 0, 0}));
  // desInit after desDone gives the same table again.
  desDone();
  ASSERT_EQ(desInit(), 0);
  // The second call finds the table already there and must report success too.
  ASSERT_EQ(desInit(), 0);
  Block x = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ours(kKey, x), reference(kKey, x));
}

}  // namespace
