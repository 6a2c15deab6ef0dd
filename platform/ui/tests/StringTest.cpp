/*
 * Checks CString against fixed inputs: searching and editing text that holds two-byte GBK
 * characters, a table of trimming and slicing operations, and formatting and raw buffer access.
 */
#include "platform/ui/String.h"

#include <gtest/gtest.h>

namespace {

TEST(CStringTest, SearchesStepOverDoubleByteCharacters) {
  // "\x95\x5C" is one GBK character whose trail byte is a backslash; "\x81\x41"
  // has an 'A' as trail byte.
  CString s("\x95\x5C" "a\\b\x81\x41");
  // Bytes 0 and 1 are the GBK character and 'a' is byte 2, so the real backslash is at 3; a
  // bytewise search would stop at 1.
  EXPECT_EQ(3, s.Find('\\'));
  EXPECT_EQ(3, s.ReverseFind('\\'));
  EXPECT_EQ(-1, s.Find('A'));
  EXPECT_EQ(1, s.Replace("\\", "/"));
  EXPECT_EQ(CString("\x95\x5C" "a/b\x81\x41"), s);
  // The trail byte 0x41 must survive; lowering it bytewise to 0x61 would make another character.
  s.MakeLower();
  EXPECT_EQ(CString("\x95\x5C" "a/b\x81\x41"), s);
}

TEST(CStringTest, EditingOperations) {
  struct Case {
    const char* in;
    CString (*op)(const CString&);
    const char* out;
  } cases[] = {
      {"  x y \t", [](const CString& s) { CString t(s); return t.Trim(); }, "x y"},
      {"abcdef", [](const CString& s) { return s.Left(2); }, "ab"},
      {"abcdef", [](const CString& s) { return s.Mid(2, 3); }, "cde"},
      {"abcdef", [](const CString& s) { return s.Mid(10); }, ""},
      {"abcdef", [](const CString& s) { return s.Right(9); }, "abcdef"},
      {"AbC", [](const CString& s) { CString t(s); return t.MakeUpper(); }, "ABC"},
      {"a,b,,c", [](const CString& s) { CString t(s); t.Remove(','); return t; }, "abc"},
      {"xxhixx", [](const CString& s) { CString t(s); return t.Trim('x'); }, "hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(CString(c.out), c.op(CString(c.in))) << c.in;
}

TEST(CStringTest, FormatAndBuffer) {
  CString s;
  s.Format("%lu 人在线", 42ul);
  EXPECT_EQ(CString("42 人在线"), s);
  char* buf = s.GetBuffer(64);
  snprintf(buf, 64, "%s", "abc");
  // Called without a length, this takes the new one from the terminator snprintf wrote, hence 3.
  s.ReleaseBuffer();
  EXPECT_EQ(3, s.GetLength());
  EXPECT_EQ(0, s.CompareNoCase("ABC"));
  EXPECT_EQ(std::string("abc"), std::string(s));
}

}  // namespace
