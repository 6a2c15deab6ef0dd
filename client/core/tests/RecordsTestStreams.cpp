// Stored byte layouts of the record streams, built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/DBSerialize.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the bytes out, so a test can compare them with a literal list.
Bytes Written(DBOutStream& out) { return Bytes(out.data(), out.data() + out.size()); }

TEST(RecordsStreams, IntegersAreLittleEndian) {
  DBOutStream out;
  // The four values take 1 + 2 + 4 + 8 = 15 bytes, with no padding or type mark between them;
  // 0x1234 becomes 34 12.
  out << uint8_t{0xAB} << uint16_t{0x1234} << uint32_t{0x89ABCDEF} << uint64_t{0x0102030405060708ull};
  EXPECT_EQ(Written(out), (Bytes{0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 8, 7, 6, 5, 4, 3, 2, 1}));

  DBInStream in(out.data(), out.size());
  uint8_t a;
  uint16_t b;
  uint32_t c;
  uint64_t d;
  in >> a >> b >> c >> d;
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0x89ABCDEFu);
  EXPECT_EQ(d, 0x0102030405060708ull);
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(RecordsStreams, TextsCountTheirNul) {
  // The count covers the final NUL: "abc" stores 4, its three letters and a zero, while an empty
  // text stores 1 and a lone zero.
  struct Case {
    std::string text;
    Bytes stored;
  } cases[] = {
      {"", {0x01, 0x00, 0x00}},
      {"abc", {0x04, 0x00, 0x61, 0x62, 0x63, 0x00}},
      {"\xC4\xE3\xBA\xC3", {0x05, 0x00, 0xC4, 0xE3, 0xBA, 0xC3, 0x00}},  // GBK bytes stay as they are
  };
  for (const Case& c : cases) {
    DBOutStream out;
    out << c.text;
    EXPECT_EQ(Written(out), c.stored) << c.text;
  }
}

TEST(RecordsStreams, TextLoadingIsLenient) {
  // Each case: the stored bytes, the text they load as, and the byte that the
  // next u8 read then finds.
  struct Case {
    const char* what;
    Bytes stored;
    std::string text;
    // Shows where the cursor stopped. A refused text uses up its two length bytes and nothing
    // more, so 'a' comes next; with one byte left not even the length can be read, and 0x09 is
    // still there.
    uint8_t next;
  } cases[] = {
      {"whole text", {0x04, 0x00, 'a', 'b', 'c', 0x00, 0x07}, "abc", 0x07},
      {"length 0", {0x00, 0x00, 0x07}, "", 0x07},
      {"no final NUL", {0x03, 0x00, 'a', 'b', 'c', 0x07}, "", 'a'},
      {"length past the end", {0x05, 0x00, 'a', 0x00}, "", 'a'},
      {"inner NUL ends the text", {0x04, 0x00, 'a', 0x00, 'b', 0x00, 0x07}, "a", 0x07},
      {"one byte left", {0x09}, "", 0x09},
  };
  for (const Case& c : cases) {
    DBInStream in(c.stored.data(), static_cast<DWORD>(c.stored.size()));
    // Starts non-empty to show that a refused text clears the target.
    std::string text = "previous";
    uint8_t next = 0;
    in >> text >> next;
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(next, c.next) << c.what;
  }
}

TEST(RecordsStreams, ReadsPastTheEndGiveZeroAndKeepTheCursor) {
  const BYTE stored[] = {0x11, 0x22, 0x33};
  DBInStream in(stored, sizeof stored);
  uint32_t big = 99;
  uint64_t huge = 99;
  // The two failed reads leave the cursor at 0, so this one takes 0x11 and 0x22 and gives 0x2211.
  uint16_t word = 0;
  in >> big >> huge >> word;
  EXPECT_EQ(big, 0u);
  EXPECT_EQ(huge, 0u);
  EXPECT_EQ(word, 0x2211);

  // A null buffer counts as empty whatever size is passed with it.
  DBInStream empty(nullptr, 10);
  uint8_t b = 5;
  std::string s = "x";
  empty >> b >> s;
  EXPECT_EQ(b, 0);
  EXPECT_EQ(s, "");
}

TEST(RecordsStreams, GrowsPastItsFirstBuffer) {
  DBOutStream out;
  std::string text(10000, 'x');
  out << uint8_t{1} << text << uint32_t{0xDEADBEEF};
  ASSERT_EQ(out.size(), 1u + 2 + 10001 + 4);
  DBInStream in(out.data(), out.size());
  uint8_t first;
  std::string back;
  uint32_t last;
  in >> first >> back >> last;
  EXPECT_EQ(back, text);
  EXPECT_EQ(last, 0xDEADBEEFu);
}

TEST(RecordsStreams, OverlongTextIsCutSoLaterFieldsSurvive) {
  DBOutStream out;
  // 70000 does not fit a 16-bit count. The stored count must match the bytes that were kept, or
  // the 42 would be read from among the 'y's.
  out << std::string(70000, 'y') << uint32_t{42};
  DBInStream in(out.data(), out.size());
  std::string back;
  uint32_t after = 0;
  in >> back >> after;
  EXPECT_EQ(back.size(), DBOutStream::kMaxTextBytes);
  EXPECT_EQ(after, 42u);
}

}  // namespace
