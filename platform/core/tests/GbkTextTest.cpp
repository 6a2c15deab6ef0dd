/*
 * Checks the conversions between GBK, UTF-8 and Qt strings, in both directions and with broken
 * input. Plain string literals here must compile to GBK bytes, while the u and u8 literals give
 * the expected Unicode text. The strict conversions have to fail and clear their output; the
 * display conversion has to replace what it cannot decode.
 */
#include <gtest/gtest.h>

#include "platform/core/GbkText.h"

namespace {

TEST(GbkText, NarrowLiteralIsGbkBytes) {
  const std::string text = "密码不能为空";
  const unsigned char expected[] = {0xC3, 0xDC, 0xC2, 0xEB, 0xB2, 0xBB, 0xC4, 0xDC, 0xCE, 0xAA, 0xBF, 0xD5};
  // Stops the test on a length mismatch, since the loop below indexes text by the size of
  // expected.
  ASSERT_EQ(text.size(), sizeof(expected));
  for (size_t i = 0; i < sizeof(expected); ++i) EXPECT_EQ(static_cast<unsigned char>(text[i]), expected[i]) << i;
  EXPECT_EQ(plat::GbkToQString(text), QString::fromUtf16(u"密码不能为空"));
  EXPECT_EQ(plat::GbkToQString("(12/300) "), QString::fromUtf16(u"(12/300) "));
  // The explicit length 3 keeps the zero byte inside the text; neither side may stop at it.
  EXPECT_EQ(plat::GbkToQString(std::string("a\0b", 3)), QString::fromUtf16(u"a\0b", 3));
  EXPECT_EQ(plat::GbkToQString("游客7"), QString::fromUtf16(u"游客7"));
}

TEST(GbkText, RoundTripThroughUtf8) {
  std::string utf8, gbk;
  ASSERT_TRUE(plat::GbkToUtf8("用户abc", utf8));
  EXPECT_EQ(utf8, std::string(reinterpret_cast<const char*>(u8"用户abc")));
  ASSERT_TRUE(plat::Utf8ToGbk(utf8, gbk));
  EXPECT_EQ(gbk, "用户abc");
  EXPECT_EQ(plat::QStringToGbk(QString::fromUtf16(u"用户abc")), "用户abc");
}

TEST(GbkText, InvalidInputFailsCleanly) {
  // Starts non-empty so that the check after the first failure shows the output was cleared, not
  // just left alone.
  std::string out = "x";
  EXPECT_FALSE(plat::GbkToUtf8(std::string("\x81", 1), out));  // truncated lead byte
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(plat::GbkToUtf8(std::string("\x81\x20", 2), out));  // bad trail byte
  EXPECT_FALSE(plat::Utf8ToGbk(std::string("\xC3\x28", 2), out));  // bad UTF-8
  // A failed conversion leaves nothing behind for the next one.
  ASSERT_TRUE(plat::GbkToUtf8("用户", out));
  EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(u8"用户")));
  ASSERT_TRUE(plat::Utf8ToGbk(reinterpret_cast<const char*>(u8"号码"), out));
  EXPECT_EQ(out, "号码");
  // Display never fails: the bad byte becomes a replacement character.
  EXPECT_EQ(plat::GbkToQString(std::string("a\x81", 2)), QString::fromUtf16(u"a\uFFFD"));
}

}  // namespace
