/*
 * Exercises the XML index that maps user ids to picture paths, writing with SetItem and reading
 * back with GetPicPath. The fixture names the index with backslashes and opens the same file by
 * its native path, so the tests can compare the exact bytes on disk. A missing index is made on
 * first use, while one that cannot be read is refused and left untouched.
 */
#include "libs/avatars/HeadPicXmlTool.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/avatars/tests/BmpBytes.h"
#include "libs/avatars/tests/Scratch.h"

namespace {

// The declaration ends in CR LF; the root element follows on one line with no further breaks.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";

std::string Text(const std::string& native) {
  const bmptest::Bytes b = bmptest::ReadFile(native);
  return std::string(b.begin(), b.end());
}

class HeadPicXmlToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    // The index path is written the way the suite writes paths.
    tool.SetXmlPath((scratch.path() + "\\visagio\\userhead.xml").c_str());
    native = scratch / "visagio/userhead.xml";
  }
  ScratchDir scratch;
  CHeadPicXmlTool tool;
  std::string native;
};

TEST_F(HeadPicXmlToolTest, RecordsUsersInFirstRecordedOrderAndUpdatesInPlace) {
  const std::string p3 = scratch.path() + "\\visagio\\12345_3.bmp";
  const std::string p7 = scratch.path() + "\\visagio\\7_1.bmp";
  const std::string p4 = scratch.path() + "\\visagio\\12345_4.bmp";
  ASSERT_TRUE(tool.SetItem(12345, p3.c_str()));
  EXPECT_EQ(Text(native), kDecl + "<VISAGIO><ITEM UIN=\"12345\" PICPATH=\"" + p3 + "\"/></VISAGIO>");
  ASSERT_TRUE(tool.SetItem(7, p7.c_str()));
  // User 12345 is recorded again after 7 and still comes first: the entry is changed where it
  // stands, not removed and appended.
  ASSERT_TRUE(tool.SetItem(12345, p4.c_str()));
  EXPECT_EQ(Text(native), kDecl + "<VISAGIO><ITEM UIN=\"12345\" PICPATH=\"" + p4 + "\"/><ITEM UIN=\"7\" PICPATH=\"" +
                              p7 + "\"/></VISAGIO>");

  CString got = "untouched";
  EXPECT_TRUE(tool.GetPicPath(12345, got));
  EXPECT_EQ(std::string(got), p4);
  EXPECT_TRUE(tool.GetPicPath(7, got));
  EXPECT_EQ(std::string(got), p7);
  // Reset so the next lookup shows that a miss leaves the caller's string alone.
  got = "untouched";
  EXPECT_FALSE(tool.GetPicPath(9, got));
  EXPECT_EQ(std::string(got), "untouched");
  // "%lu" is matched as text: 1234 is not 12345.
  EXPECT_FALSE(tool.GetPicPath(1234, got));
}

TEST_F(HeadPicXmlToolTest, MissingIndexIsCreatedEmptyWithItsFolder) {
  ASSERT_FALSE(ScratchDir::Exists(scratch / "visagio"));
  CString got = "keep";
  // The lookup finds nothing, yet creates both the folder and an empty index.
  EXPECT_FALSE(tool.GetPicPath(12345, got));
  EXPECT_EQ(std::string(got), "keep");
  EXPECT_EQ(Text(native), kDecl + "<VISAGIO/>");
}

TEST_F(HeadPicXmlToolTest, UnreadableIndexFailsAndIsLeftAsItIs) {
  // Broken text, a wrong root element and an empty file are all refused; an empty file is not
  // treated like a missing one.
  const std::string cases[] = {
      "this is not xml <<<",
      kDecl + "<OTHER><ITEM UIN=\"7\" PICPATH=\"x\" /></OTHER>",
      "",
  };
  ::mkdir((scratch / "visagio").c_str(), 0700);
  for (const std::string& garbage : cases) {
    SCOPED_TRACE(garbage);
    bmptest::WriteFile(native, garbage);
    CString got = "keep";
    EXPECT_FALSE(tool.SetItem(7, "y"));
    EXPECT_FALSE(tool.GetPicPath(7, got));
    EXPECT_EQ(std::string(got), "keep");
    // Even the failed SetItem must not overwrite what it could not read.
    EXPECT_EQ(Text(native), garbage);
  }
}

TEST_F(HeadPicXmlToolTest, PicPathBytesComeBackUnchanged) {
  // GBK text whose second bytes are 0x5C, plus the characters XML escapes.
  const std::string path = "D:\\\x81\x5C\xB1\xED\\\xD3\x5C&\"<'>\\12345_3.bmp";
  ASSERT_TRUE(tool.SetItem(12345, path.c_str()));
  CString got;
  ASSERT_TRUE(tool.GetPicPath(12345, got));
  EXPECT_EQ(std::string(got), path);
  const std::string text = Text(native);
  EXPECT_EQ(text.compare(0, kDecl.size(), kDecl), 0);
  // The GBK bytes stand in the file as they were given, neither converted nor turned into
  // character references.
  EXPECT_NE(text.find("\x81\x5C\xB1\xED"), std::string::npos);
}

}  // namespace
