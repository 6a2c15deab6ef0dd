/*
 * Checks that version strings can be read from a stamped binary, by translation, and that files
 * without a usable version block are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/core/FileVersion.h"

namespace {

TEST(CFileVersionTest, ReadsTheStringsOfAStampedBinary) {
  CFileVersion v;
  ASSERT_TRUE(v.Open(STAMPED_BINARY));
  std::string out;
  EXPECT_EQ(v.QueryValue(&out, "ProductVersion"), "2, 0, 6, 1");
  EXPECT_EQ(out, "2, 0, 6, 1");
  EXPECT_EQ(v.QueryValue(nullptr, "FileVersion"), "1, 2, 3, 4");
  // The high word is the language and the low word the code page: 0x0804 with 0x03A8, which is
  // 936.
  EXPECT_EQ(v.QueryValue(nullptr, "CompanyName", 0x080403A8), "QOMR");
  // An explicit translation the file lacks gives an empty text; there is no fallback to the
  // current one.
  EXPECT_EQ(v.QueryValue(nullptr, "ProductVersion", 0x040904B0), "");  // another translation
  EXPECT_EQ(v.QueryValue(&out, "Missing"), "");
  // A failed lookup also clears the output string, which held a version until now.
  EXPECT_EQ(out, "");
  v.Close();
  EXPECT_EQ(v.QueryValue(nullptr, "ProductVersion"), "");  // no current translation
}

TEST(CFileVersionTest, FilesWithoutAUsableBlockAreRefused) {
  for (const char* path : {UNSTAMPED_BINARY, OVERSIZED_BINARY, "/nonexistent/file", "", "C:\\App\\Talvo.exe"}) {
    CFileVersion v;
    EXPECT_FALSE(v.Open(path)) << path;
    EXPECT_EQ(v.QueryValue(nullptr, "ProductVersion"), "") << path;
  }
}

}  // namespace
