/*
 * Checks the text format that joins fields with the byte 0xFF. TextOutStream builds one terminated
 * text in a bounded buffer, and TextInStream takes it apart again in the same order, as strings or
 * as numbers. The tests fix the exact bytes, the size limit on both sides and what a reader gets
 * from missing or malformed fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/core/FieldText.h"

namespace {

// Takes one byte more than strlen, so that comparisons cover the terminating NUL as well.
std::string Bytes(const TextOutStream& s) { return std::string(s.text(), std::strlen(s.text()) + 1); }

TEST(FieldTextTest, WritesFieldsSeparatedBy0xFF) {
  TextOutStream out;
  out << "abc" << 7u << 255u;
  EXPECT_EQ(Bytes(out), std::string("\x61\x62\x63\xFF\x37\xFF\x32\x35\x35\x00", 10));
}

TEST(FieldTextTest, EmptyFirstFieldStartsWithSeparator) {
  TextOutStream out;
  out << "" << "x";
  EXPECT_EQ(Bytes(out), std::string("\xFFx\0", 3));

  TextInStream in(out.text());
  std::string a, b;
  in.readField(a).readField(b);
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "x");
}

TEST(FieldTextTest, ValueThatDoesNotFitIsDroppedAndTextStaysTerminated) {
  TextOutStream out;
  std::string big(1000, 'a');
  out << big.c_str();
  std::string tooBig(30, 'b');  // 1001 + 30 + 1 > 1024
  out << tooBig.c_str();
  EXPECT_EQ(Bytes(out), big + std::string(1, '\0'));
  // A value that exactly fills the buffer still goes in.
  std::string fits(1024 - 1001 - 1, 'c');
  // 1000 characters, a separator and these 22 make 1023, which with the NUL is exactly 1024. The
  // dropped value before it left no separator behind.
  out << fits.c_str();
  EXPECT_EQ(std::strlen(out.text()), 1023u);
  EXPECT_EQ(std::string(out.text()).substr(1000), "\xFF" + fits);
}

TEST(FieldTextTest, ReadingPastTheLastFieldGivesEmptyAndZero) {
  TextInStream in("abc");
  std::string a, b;
  uint32_t n = 99;
  in.readField(a).readField(b) >> n;
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "");
  EXPECT_EQ(n, 0u);
}

TEST(FieldTextTest, NumbersKeepTheLowBitsOfTheTarget) {
  // The literals are split because a hex escape swallows every hex digit after it: "\xFF70000"
  // would be read as one oversized escape.
  TextInStream in("300\xFF" "70000\xFF" "4294967295\xFFnope\xFF" "12ab");
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0, d = 1, e = 0;
  in >> a >> b >> c >> d >> e;
  // 300 keeps 44 in eight bits and 70000 keeps 4464 in sixteen. Text without leading digits reads
  // as 0, and "12ab" stops at the first letter and gives 12.
  EXPECT_EQ(a, 300 & 0xFF);
  EXPECT_EQ(b, 70000 & 0xFFFF);
  EXPECT_EQ(c, 4294967295u);
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(e, 12u);
}

TEST(FieldTextTest, LongReceivedTextIsCutTo1023Characters) {
  std::string text(1030, 'z');
  TextInStream in(text.c_str());
  std::string field;
  in.readField(field);
  EXPECT_EQ(field, std::string(1023, 'z'));
}

TEST(FieldTextTest, RoundTripOfAFormattedMessage) {
  TextOutStream out;
  // Neither UTF-8 nor GBK uses the byte 0xFF, so Chinese text cannot be mistaken for a separator.
  out << "hello 你好" << "宋体" << 10u << 0x00FF8040u << 5u;
  TextInStream in(out.text());
  std::string text, face;
  uint32_t size = 0, color = 0, style = 0;
  in.readField(text).readField(face) >> size >> color >> style;
  EXPECT_EQ(text, "hello 你好");
  EXPECT_EQ(face, "宋体");
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(color, 0x00FF8040u);
  EXPECT_EQ(style, 5u);
}

}  // namespace
